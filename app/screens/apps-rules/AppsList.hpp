#pragma once
// The apps screen's list: which apps the filter and the search keep, in which order, what each
// row says (name, badge, last seen, the app-wide permission per direction), the line shown
// when nothing is listed, and which app the detail pane shows.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/AppModel.hpp"
#include "model/Reflection.hpp"

namespace velmora {

VELMORA_ENUM(AppFilter, all, review, rules, blocked)

struct AppFilterOption {
    AppFilter value;
    std::string_view title;
};
// "All", "Review", "Rules", "Blocked", in this order.
const std::array<AppFilterOption, 4>& appFilterOptions();

// The apps that pass the filter and the search (name or signing id, lower-cased, untrimmed),
// changed apps first, then apps awaiting review, then the latest seen; stable.
std::vector<AppProfile> filteredApps(const AppState& state, const std::string& query,
                                     AppFilter filter);
// The line under an empty list: "No apps match." while any app is recorded.
std::string_view appsEmptyText(const AppState& state);
// The selected app, else the first listed one; none when neither is recorded.
std::optional<std::string> detailAppKey(const AppState& state,
                                        const std::vector<AppProfile>& listed);

// One direction's mark in a row: "·" (default), "✓", "✕", "?", its colour (a screen colour
// name) and what assistive technologies say ("Outbound: Allow").
struct PermissionMark {
    std::string mark;
    std::string color;
    std::string spoken;
};
PermissionMark permissionMark(FlowDirection direction, std::optional<RuleAction> action);

struct AppRowTexts {
    std::string name;
    std::optional<std::string> badge;  // "CHANGED" or "NEW"
    std::string badgeColor;            // "warning", or "accent" for the theme's accent
    std::string subtitle;              // "VelmoraVPN · always allowed" or "Last seen …"
    PermissionMark outbound;
    PermissionMark inbound;
};
AppRowTexts appRowTexts(const AppModel& model, const AppProfile& profile, Date now);

}  // namespace velmora
