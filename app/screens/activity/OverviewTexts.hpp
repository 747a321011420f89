#pragma once
// The texts and choices of the glass overview: the state card (title, orb, detail line, chips,
// the switch-on button), the three stat tiles and the destinations card's empty state.

#include <optional>
#include <string>
#include <vector>

#include "app/core/AppSection.hpp"
#include "app/core/AppState.hpp"
#include "app/design/FirewallState.hpp"
#include "app/design/Tone.hpp"

namespace velmora {

struct OverviewChip {
    std::string label;
    Tone tone = Tone::neutral;
    friend bool operator==(const OverviewChip&, const OverviewChip&) = default;
};

// The state card's title: "Protected", "Needs attention", … "Not running".
std::string overviewStateTitle(FirewallState state);
// Only a firewall that is off can be switched on from the overview, by its orb and its button.
bool overviewCanTurnOn(FirewallState state);
// The orb's label: its title, or "Turn on the firewall" while it has that action.
std::string overviewOrbLabel(FirewallState state);
// "12 open · 3 blocked today · Home profile · DNS filtering on".
std::string overviewDetailLine(const AppState& state);
// Firewall, VelmoraVPN and kill switch, in this order.
std::vector<OverviewChip> overviewChips(const AppState& state, FirewallState firewall);

struct OverviewTile {
    std::string label;
    std::string value;
    std::optional<std::string> unit;
    std::string detail;
    AppSection target = AppSection::connections;  // where a tap leads
    friend bool operator==(const OverviewTile&, const OverviewTile&) = default;
};
// "Outbound now", "Inbound now", "Blocked today".
std::vector<OverviewTile> overviewTiles(const AppState& state);

// The destinations card without any group: the text depends on the connection alone.
std::string destinationsEmptyText(bool connected);

}  // namespace velmora
