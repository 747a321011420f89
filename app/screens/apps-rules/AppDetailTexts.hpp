#pragma once
// What the app detail says about one app: the identity line under its trust label, the one
// notice (VelmoraVPN's own component, changed code, a new app), the four totals tiles of the
// chosen history window, the text of an empty destination list, and the facts list.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/History.hpp"
#include "model/ObservedState.hpp"

namespace velmora {

// "24 hours", "7 days", "30 days".
std::string_view windowLabel(HistoryWindow window);
struct WindowOption {
    HistoryWindow value;
    std::string_view title;
};
const std::array<WindowOption, 3>& windowOptions();

// The signing id, else the path.
std::string identityLine(const AppIdentity& identity);

// What the notice's button does.
enum class NoticeAction { none, trustThisVersion, markReviewed };
struct AppNotice {
    std::string tone;  // a Tone case name
    std::string title;
    std::string message;
    std::optional<std::string> actionLabel;
    NoticeAction action = NoticeAction::none;
};
// The first that applies: always allowed, changed, new; none otherwise.
std::optional<AppNotice> appNotice(const AppProfile& profile, Date now);

struct TileTexts {
    std::string label;
    std::string value;
    std::optional<std::string> unit;
    std::string detail;
};
// Connections, Destinations, Data, Blocked; no totals count as zeros.
std::vector<TileTexts> totalsTiles(const std::optional<AppTotal>& totals, HistoryWindow window);

// "Loading…" while loading, else "No connections in the last 24 hours." (shown only while
// the list is empty).
std::string destinationsEmptyText(bool loading, HistoryWindow window);

struct FactRow {
    std::string label;
    std::string value;
};
// First seen, Last seen, Path, Team ("—" without one).
std::vector<FactRow> appFacts(const AppProfile& profile, Date now);

}  // namespace velmora
