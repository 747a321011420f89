// Network change and profile choice: the physical network from the interfaces (or the app's
// recent hint), its fingerprint, the known networks of the policy and the profile that
// applies. Also the VPN monitor's change callback, which runs both evaluations.

#include <algorithm>

#include "filter/core/FirewallCore.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {

namespace {

// An interface snapshot is turned into a NetworkStatus that names the network, says whether it is
// new and picks its profile. The status is built aside and replaces the current one only if it
// differs or the caller forces it. A network is recognised by its gateway's MAC, and the policy
// keeps the list of those seen. effective() compares the resulting profile ID with its cache, so a
// switch of profile also changes the policy in force.
constexpr double kNetworkHintWindow = 600.0;
constexpr std::size_t kKnownNetworkLimit = 100;

}  // namespace

void FirewallCore::interfacesChanged(const InterfaceSnapshot& snapshot) {
    std::lock_guard hold(lock);
    // The snapshot must be stored first, because networkChanged reads iface rather than taking an
    // argument.
    iface = snapshot;
    evaluateVPN();
    networkChanged(false);
}

// Lock held.
void FirewallCore::networkChanged(bool force) {
    const Date moment = now();

    std::optional<PhysicalNetwork> net = iface.physical;
    if ((!net || !net->gatewayMAC) && networkHint &&
        moment - networkHint->at < kNetworkHintWindow) {
        // A hint under 600 seconds old fills in a missing network or gateway MAC. When the
        // snapshot does have a network, the gateway IPs must match, so a hint from the previous
        // network isn't applied to this one.
        if (!net || networkHint->net.gatewayIP == net->gatewayIP) net = networkHint->net;
    }

    NetworkStatus next;
    std::optional<std::string> candidate;
    if (net) {
        next.interfaceName = net->interfaceName;
        next.isWiFi = net->isWiFi;
        next.gatewayIP = net->gatewayIP;
        // Without a MAC there is no fingerprint, so the network gets the new-network profile but
        // isn't recorded.
        if (!net->gatewayMAC) {
            next.networkName = PhysicalNetwork::defaultName(*net);
            candidate = policy.newNetworkProfile;
        } else {
            const std::string fingerprint = "gw:" + *net->gatewayMAC;
            next.fingerprint = fingerprint;
            // This compares with the status still in place, so repeated events on the same network
            // don't save the policy each time.
            const bool arrived = network.fingerprint != fingerprint;
            auto known = std::find_if(policy.networks.begin(), policy.networks.end(),
                                      [&](const KnownNetwork& n) { return n.id == fingerprint; });
            if (known != policy.networks.end()) {
                next.networkName = known->name;
                // New here means the user hasn't chosen yet, so a network seen many times can
                // still be new.
                next.isNew = !known->chosenByUser;
                candidate = known->profileID;
                if (arrived) {
                    known->lastSeen = moment;
                    known->gatewayIP = net->gatewayIP;
                    policyChanged();
                    policyStore->save(policy);
                    policyDirty = true;
                }
            } else {
                KnownNetwork recorded;
                recorded.id = fingerprint;
                recorded.name = PhysicalNetwork::defaultName(*net);
                recorded.isWiFi = net->isWiFi;
                recorded.gatewayIP = net->gatewayIP;
                // The profile is copied at first sight; changing newNetworkProfile later leaves
                // this network as it is.
                recorded.profileID = policy.newNetworkProfile;
                recorded.chosenByUser = false;
                recorded.firstSeen = moment;
                recorded.lastSeen = moment;
                next.networkName = recorded.name;
                next.isNew = true;
                candidate = policy.newNetworkProfile;
                policy.networks.push_back(std::move(recorded));
                // With the 101st network the list is sorted latest first and the one unseen for
                // longest falls off. The entry just added carries the current moment, so it ranks
                // at the front.
                if (policy.networks.size() > kKnownNetworkLimit) {
                    std::stable_sort(policy.networks.begin(), policy.networks.end(),
                                     [](const KnownNetwork& a, const KnownNetwork& b) {
                                         return a.lastSeen > b.lastSeen;
                                     });
                    policy.networks.resize(kKnownNetworkLimit);
                }
                policyChanged();
                policyStore->save(policy);
                policyDirty = true;
            }
        }
    }
    // With profiles off, networks are still recorded but no profile applies.
    if (policy.profilesEnabled) next.profileID = candidate;

    if (next == network && !force) return;
    // The comparison has to come before the move below, which overwrites the old status. A changed
    // name or interface alone isn't logged.
    if (next.fingerprint != network.fingerprint || next.profileID != network.profileID) {
        extensionLogger().info("network %{private}s profile %{public}s",
                               next.fingerprint.value_or("none"), next.profileID.value_or("none"));
    }
    network = std::move(next);
    networkDirty = true;
}

}  // namespace velmora
