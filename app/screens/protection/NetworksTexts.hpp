#pragma once
// What the networks screen shows: the current network card, the known networks and their rows,
// the fixed profile choices and the texts of the rename sheet and the Home confirmation.

#include <optional>
#include <string>
#include <vector>

#include "app/core/AppState.hpp"
#include "app/design/Tone.hpp"

namespace velmora::protection {

struct Choice {
    std::string value;
    std::string title;
};
// Home, Work, Public for the current network; Public, Work for networks not chosen yet.
const std::vector<Choice>& currentNetworkChoices();
const std::vector<Choice>& newNetworkChoices();
// Every profile of the policy, in order, by name.
std::vector<Choice> profileChoices(const Policy& policy);

struct CurrentNetworkCard {
    bool connected = false;  // a router address is known
    bool wifi = false;
    std::string name;                     // "Unknown network" without one
    std::string detail;                   // "Wi-Fi · router 192.168.1.1[ · not identified yet]"
    std::optional<std::string> recordID;  // the known network it is, when identified
    std::optional<std::string> recordProfile;  // that record's profile id
    std::optional<std::string> profileChip;    // "Home profile"
    Tone profileTone = Tone::info;
    std::string profileSummary;
    std::optional<std::string> bannerMessage;  // the new-network banner
    std::optional<std::string> notIdentifiedText;
};
CurrentNetworkCard currentNetworkCard(const AppState& state);
// The profile a network nobody has chosen for gets, by name; "Public" when it names none.
std::string fallbackProfileName(const Policy& policy);

struct KnownNetworkRow {
    std::string id;
    std::string name;
    bool wifi = false;
    bool current = false;
    std::string detail;  // "Last joined 5 min ago[ · not chosen yet]"
    std::string profileID;
    std::string optionsLabel;  // "Options for Home Wi-Fi"
};
// By lastSeen, most recent first; equal times keep the policy's order.
std::vector<KnownNetworkRow> knownNetworkRows(const AppState& state, Date now);
std::string knownNetworksCount(const Policy& policy);

namespace networkTexts {
std::string subtitle();
inline constexpr std::string_view notConnected = "Not connected to a network.";
inline constexpr std::string_view bannerTitle = "You haven't chosen a profile for this network";
inline constexpr std::string_view noKnownNetworks =
    "Networks appear here once this Mac joins them.";
inline constexpr std::string_view newNetworksTitle = "Networks you haven't chosen for";
inline constexpr std::string_view newNetworksNote =
    "Never Home: an unknown network isn't trusted automatically.";
inline constexpr std::string_view homeTitle = "Trust this network as Home?";
std::string homeMessage();
inline constexpr std::string_view homeAction = "Use Home";
inline constexpr std::string_view renameTitle = "Name this network";
inline constexpr std::string_view renamePlaceholder = "Home Wi-Fi";
std::string noKnownNetworksText();
}  // namespace networkTexts

}  // namespace velmora::protection
