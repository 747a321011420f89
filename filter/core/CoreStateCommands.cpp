// The app's commands about apps, the history, the VPN, DNS, profiles and networks, one
// function each (the policy's rules and settings are in CoreCommands.cpp). Lock held.

#include <algorithm>

#include "filter/core/CommandFunctions.hpp"
#include "filter/core/FirewallCore.hpp"

namespace velmora {

namespace {

// Each command edits the core's state in place and returns an outcome whose defaults mean applied
// and to be saved; the two hint commands return saved as false. Changes reach the connected apps
// through markers such as dirtyApps, removedIDs and dnsDirty, which the next delta collects.
// Commands that touch profiles or known networks edit the policy first, then call policyChanged,
// and call networkChanged last.
bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// Folds ASCII letters only, whatever the locale: 'M' becomes 'm', while digits, colons and bytes
// outside A to Z pass through as they are.
std::string lowerCased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::SetAppPermission& c,
                                                   Date moment) {
    const RuleDirection direction =
        c.direction == FlowDirection::inbound ? RuleDirection::inbound : RuleDirection::outbound;
    // The matching permission rules go first, so a repeated command replaces the old rule instead
    // of adding a second. A command without an action stops there, which removes the permission.
    std::erase_if(policy.rules, [&](const FirewallRule& r) {
        return isAppPermissionRule(r, c.appKey, direction);
    });
    if (c.action) {
        FirewallRule rule;
        rule.id = UUID::random();
        rule.appKey = c.appKey;
        rule.appName = c.appName;
        rule.appPath = c.appPath;
        // An app the registry has no profile for still gets its rule, with appCDHash left at its
        // default.
        if (const AppProfile* profile = registry->profile(c.appKey)) {
            rule.appCDHash = profile->identity.cdHash;
        }
        rule.direction = direction;
        rule.remote = RemoteMatch::any();
        rule.port = PortMatch::any();
        rule.proto = RuleProtocol::any;
        rule.action = *c.action;
        rule.enabled = true;
        rule.note.clear();
        rule.provenance = RuleProvenance::user;
        rule.created = moment;
        rule.modified = moment;
        policy.rules.push_back(std::move(rule));
    }
    markAppReviewed(c.appKey);
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::MarkReviewed& c, Date) {
    markAppReviewed(c.appKey);
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::TrustChangedApp& c, Date) {
    acceptIdentityChange(c.appKey);
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::ClearHistory&, Date) {
    events->clear();
    for (auto& key : registry->clearCounts()) dirtyApps.insert(std::move(key));
    // Only closed records go; open ones stay listed. The id is copied before erase invalidates the
    // iterator, and erase returns the next one, so the increment belongs to the other branch
    // alone. With three records, one of them closed, live keeps two and removedIDs gains one.
    for (auto it = live.begin(); it != live.end();) {
        if (it->second.closedAt) {
            removedIDs.push_back(it->first);
            it = live.erase(it);
        } else {
            ++it;
        }
    }
    return {.message = "History deleted from this Mac."};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::VPNHint& c, Date moment) {
    // Must be stored before evaluateVPN, which reads it and measures its age from this arrival
    // time.
    bridge = VPNBridgeHint{c.state, c.proto, c.server, moment};
    evaluateVPN();
    return {.ok = true, .message = std::nullopt, .saved = false};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::SetDNS& c, Date) {
    DNSSettings dns;
    dns.enabled = c.dns.enabled;
    dns.blockBypass = c.dns.blockBypass;
    dns.categories = knownCategories(c.dns.categories);
    dns.blockList = normalizedDomainEntries(c.dns.blockList);
    dns.allowList = normalizedDomainEntries(c.dns.allowList);
    policy.dns = std::move(dns);
    // The DNS status reports filtering from policy.dns.enabled, so it has to be sent again.
    dnsDirty = true;
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::SetProfiles& c, Date) {
    policy.profiles = withBuiltInProfiles(c.profiles);
    policy.profilesEnabled = c.profilesEnabled;
    // Takes the list stored above, built-in profiles included, and not the raw one from the
    // command.
    policy.newNetworkProfile = newNetworkProfileFor(c.newNetworkProfile, policy.profiles);
    policyChanged();
    networkChanged(false);
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::AssignNetwork& c, Date) {
    auto known = std::find_if(policy.networks.begin(), policy.networks.end(),
                              [&](const KnownNetwork& n) { return n.id == c.id; });
    if (known == policy.networks.end()) {
        // Nothing in the policy changed, but the forced publish still sends the current network
        // status.
        networkChanged(true);
        return refused("That network isn't known any more.");
    }
    known->profileID = c.profileID;
    known->chosenByUser = true;
    // A missing or whitespace-only name keeps the old one. Other names are stored untrimmed.
    if (c.name && !blank(*c.name)) known->name = *c.name;
    policyChanged();
    networkChanged(true);
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::ForgetNetwork& c, Date) {
    // An id that matches no network removes nothing and is still answered as a success.
    std::erase_if(policy.networks, [&](const KnownNetwork& n) { return n.id == c.id; });
    policyChanged();
    networkChanged(true);
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::NetworkHint& c,
                                                   Date moment) {
    PhysicalNetwork net;
    net.interfaceName = c.interfaceName;
    net.gatewayIP = c.gatewayIP;
    // One letter case for the address, so "A4:5E" and "a4:5e" end up as the same text.
    net.gatewayMAC = lowerCased(c.gatewayMAC);
    net.isWiFi = c.isWiFi;
    networkHint = NetworkHint{std::move(net), moment};
    networkChanged(false);
    return {.ok = true, .message = std::nullopt, .saved = false};
}

}  // namespace velmora
