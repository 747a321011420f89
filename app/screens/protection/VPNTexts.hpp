#pragma once
// What the VPN screen shows: the tunnel's state and figures, the VelmoraVPN components, the
// kill switch's chip, explanation and profile override, Lockdown, and the recent kill-switch
// and Lockdown blocks. Pure functions of the app model's state; texts in the Linux wording.

#include <optional>
#include <string>
#include <vector>

#include "app/core/AppState.hpp"
#include "app/screens/protection/DNSTexts.hpp"
#include "model/History.hpp"

namespace velmora::protection {

struct Labelled {
    std::string label;
    Tone tone = Tone::neutral;
};
Labelled tunnelState(const AppState& state);
// State, Interface, Tunnel address, Protocol, Server, Since; "—" for what is missing.
std::vector<DataRowText> tunnelRows(const AppState& state);
std::optional<std::string> otherVPNNote(const AppState& state);
// "Get VelmoraVPN" without the client, "Open VelmoraVPN" with it.
std::string vpnAppButton(const AppState& state);

struct ComponentRow {
    std::string signingID;
    std::string name;
    std::string status;  // "Active" or how long ago it was seen
    bool active = false;
};
// Most recently seen first; equal times keep the model's order.
std::vector<ComponentRow> componentRows(const AppState& state, Date now);
std::optional<std::string> componentsEmptyText(const AppState& state);

Labelled killSwitchChip(const AppState& state);
std::string killSwitchExplanation(KillSwitchMode mode);
// The banner title when the current network's profile sets another mode than the global one.
std::optional<std::string> killSwitchOverrideTitle(const AppState& state);

// "On since 14:05:09", "On since now"; nothing while Lockdown is off.
std::optional<std::string> lockdownChip(const AppState& state, Date now);

struct BlockRow {
    std::string id;
    std::string time;
    std::string text;   // "Firefox → example.com"
    std::string stage;  // "Lockdown" or "Kill switch"
};
inline constexpr std::size_t kShownBlocks = 12;
// The first 12 events, in the order the service returned them.
std::vector<BlockRow> blockRows(const std::vector<HistoryEvent>& events, Date now);
// The query the recent blocks come from.
HistoryQuery leakQuery();

namespace vpnTexts {
std::string subtitle();
std::string otherVPN();
std::string componentsIntro();
std::string alsoAllowed();
std::string killSwitchIntro();
std::string lanTitle();
std::string lanSubtitle();
std::string portalTitle();
std::string portalSubtitle();
std::string limitsTitle();
std::string limitsMessage();
std::string overrideMessage();
std::string lockdownIntro();
std::string noBlocks();
std::string lockdownTitle();
std::string lockdownMessage();
std::string strictTitle();
std::string strictMessage();
}  // namespace vpnTexts

}  // namespace velmora::protection
