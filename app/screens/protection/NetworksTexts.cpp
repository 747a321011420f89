/*
 * Turns the app state and policy into the texts and rows the networks screen shows. The functions
 * work from their arguments alone and keep nothing between calls, apart from the two fixed choice
 * lists. currentNetworkCard joins two sources: the live network status, and the policy record
 * whose id equals the status's fingerprint. The card's banner and its not-identified text both
 * take the profile name from fallbackProfileName, so they agree.
 */
#include "app/screens/protection/NetworksTexts.hpp"

#include <algorithm>

#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"
#include "model/PlatformWording.hpp"

namespace velmora::protection {

const std::vector<Choice>& currentNetworkChoices() {
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    // The titles are fixed words: a renamed profile changes its title in profileChoices but not
    // here.
    static const std::vector<Choice> choices = {
        {"home", "Home"}, {"work", "Work"}, {"public", "Public"}};
    return choices;
}

const std::vector<Choice>& newNetworkChoices() {
    // Home is left out, so it cannot be picked from this list for networks not chosen yet.
    static const std::vector<Choice> choices = {{"public", "Public"}, {"work", "Work"}};
    return choices;
}

std::vector<Choice> profileChoices(const Policy& policy) {
    std::vector<Choice> choices;
    for (const NetworkProfile& profile : policy.profiles)
        choices.push_back({profile.id, profile.name});
    return choices;
}

std::string fallbackProfileName(const Policy& policy) {
    // The policy may name an id that no profile has, so the lookup can come back empty.
    const auto profile = policy.profile(policy.newNetworkProfile);
    return profile ? profile->name : "Public";
}

CurrentNetworkCard currentNetworkCard(const AppState& state) {
    const NetworkStatus& network = state.network;
    CurrentNetworkCard card;
    card.connected = network.gatewayIP.has_value();
    // Everything below relies on gatewayIP holding a value; the card keeps its defaults otherwise.
    if (!card.connected) return card;
    card.wifi = network.isWiFi;
    card.name = network.networkName.value_or("Unknown network");
    // An address that is set but empty still counts as connected and shows as "Wi-Fi · router —".
    card.detail = std::string(network.isWiFi ? "Wi-Fi" : "Wired") + " \u00B7 router " +
                  (network.gatewayIP->empty() ? std::string("\u2014") : *network.gatewayIP);
    if (!network.fingerprint) card.detail += " \u00B7 not identified yet";
    if (network.fingerprint) {
        for (const KnownNetwork& known : state.policy.networks) {
            if (known.id == *network.fingerprint) {
                card.recordID = known.id;
                card.recordProfile = known.profileID;
                break;
            }
        }
    }
    // This follows the profile in the live status, while recordProfile follows the policy record,
    // so the two can differ. The tone tests the id, so renaming the Home profile keeps its colour.
    if (const auto profile = state.policy.profile(network.profileID)) {
        card.profileChip = profile->name + " profile";
        card.profileTone = profile->id == "home" ? Tone::secure : Tone::info;
        card.profileSummary = summary(*profile);
    }
    const std::string fallback = fallbackProfileName(state.policy);
    // Without a matching record there is no banner, even for a new network.
    if (network.isNew && card.recordID) {
        card.bannerMessage = "It's using " + fallback + " until you pick one above.";
    }
    if (!network.fingerprint) {
        card.notIdentifiedText =
            "The router hasn't been identified yet, so this network is "
            "treated as " +
            fallback + ". It usually takes a few seconds after joining.";
    }
    return card;
}

std::vector<KnownNetworkRow> knownNetworkRows(const AppState& state, Date now) {
    std::vector<KnownNetwork> networks = state.policy.networks;
    // Sorts a copy, so the policy's own order is untouched.
    std::stable_sort(
        networks.begin(), networks.end(),
        [](const KnownNetwork& a, const KnownNetwork& b) { return a.lastSeen > b.lastSeen; });
    std::vector<KnownNetworkRow> rows;
    for (const KnownNetwork& network : networks) {
        KnownNetworkRow row;
        row.id = network.id;
        row.name = network.name;
        row.wifi = network.isWiFi;
        // An absent fingerprint equals no id, so no row is marked current before the network is
        // identified.
        row.current = state.network.fingerprint == network.id;
        row.detail = "Last joined " + relativeTime(network.lastSeen, now) +
                     (network.chosenByUser ? "" : " \u00B7 not chosen yet");
        row.profileID = network.profileID;
        row.optionsLabel = "Options for " + network.name;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string knownNetworksCount(const Policy& policy) {
    return std::to_string(policy.networks.size());
}

namespace networkTexts {
std::string subtitle() {
    return "Different protection for home, work and public Wi-Fi, switched automatically as you "
           "move.";
}
std::string homeMessage() {
    return linuxWording(
        "Only choose Home for a network you control. Home lets other devices connect in and "
        "reach this Mac's shared services.");
}
std::string noKnownNetworksText() {
    return linuxWording(noKnownNetworks);
}
}  // namespace networkTexts

}  // namespace velmora::protection
