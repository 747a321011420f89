/*
 * Decides whether one rule applies to one flow and sorts matching rules into the order they are
 * tried in. isCandidate joins the small tests with the rule's own state, such as its expiry, and
 * stops at the first that fails. The two order functions compare rules pairwise and the sort
 * functions apply them to lists of pointers. Nothing here keeps state, so each answer depends on
 * the arguments alone. The prepared policy builds on some of these functions and repeats the two
 * orders on its own keys, so a change to an order or a test has to be made there as well.
 */
#include "filter/engine/RuleMatching.hpp"

#include <algorithm>

#include "filter/engine/EngineTypes.hpp"
#include "filter/engine/HostNames.hpp"
#include "filter/engine/IPAddress.hpp"

namespace velmora {

bool directionMatches(RuleDirection rule, FlowDirection flow) {
    switch (rule) {
        case RuleDirection::any:
            return true;
        case RuleDirection::outbound:
            return flow == FlowDirection::outbound;
        case RuleDirection::inbound:
            return flow == FlowDirection::inbound;
    }
    return false;
}

// A flow of protocol `other` is matched only by a rule for any protocol.
bool protocolMatches(RuleProtocol rule, FlowProtocol flow) {
    switch (rule) {
        case RuleProtocol::any:
            return true;
        case RuleProtocol::tcp:
            return flow == FlowProtocol::tcp;
        case RuleProtocol::udp:
            return flow == FlowProtocol::udp;
    }
    return false;
}

bool portMatches(const PortMatch& rule, const FlowFacts& facts) {
    // Has to come before the look at the flow's port: a rule for any port matches even a flow
    // without one, while the other kinds fail on it.
    if (std::holds_alternative<PortMatch::Any>(rule.value)) return true;
    const auto& port =
        facts.direction == FlowDirection::inbound ? facts.localPort : facts.remotePort;
    if (!port) return false;
    if (const auto* single = std::get_if<PortMatch::Single>(&rule.value))
        return *port == single->port;
    const auto* range = std::get_if<PortMatch::Range>(&rule.value);
    // Both ends belong to the range, so 8000 to 8080 matches port 8080 but not 8081.
    return range && range->first <= *port && *port <= range->last;
}

bool profilesMatch(const std::optional<std::vector<std::string>>& profileIDs,
                   const NetworkProfile* active) {
    if (!profileIDs || profileIDs->empty()) return true;
    // Without an active profile, a rule limited to profiles never matches.
    return active &&
           std::find(profileIDs->begin(), profileIDs->end(), active->id) != profileIDs->end();
}

bool isLocalScope(NetScope scope) {
    return scope == NetScope::localNetwork || scope == NetScope::loopback ||
           scope == NetScope::multicast;
}

bool remoteMatches(const RemoteMatch& remote, const FlowFacts& facts) {
    if (std::holds_alternative<RemoteMatch::Any>(remote.value)) return true;
    if (std::holds_alternative<RemoteMatch::LocalNetwork>(remote.value))
        return isLocalScope(facts.scope);
    if (const auto* domain = std::get_if<RemoteMatch::Domain>(&remote.value)) {
        return facts.remoteHost && hostMatchesDomain(*facts.remoteHost, domain->text);
    }
    if (const auto* host = std::get_if<RemoteMatch::Host>(&remote.value)) {
        // Both sides are normalised so that different spellings of one host compare equal. A flow
        // without a reported host fails here, even if its address is known.
        return facts.remoteHost && normalizeHost(*facts.remoteHost) == normalizeHost(host->text);
    }
    if (!facts.remoteAddress) return false;
    // An address already parsed is used as it is; otherwise the text is parsed on this call. Text
    // that doesn't parse matches no address or range rule.
    const auto flowAddress =
        facts.remoteIP ? facts.remoteIP : IPAddress::parse(*facts.remoteAddress);
    if (!flowAddress) return false;
    if (const auto* ip = std::get_if<RemoteMatch::IP>(&remote.value)) {
        const auto ruleAddress = IPAddress::parse(ip->text);
        return ruleAddress && *ruleAddress == *flowAddress;
    }
    if (const auto* cidr = std::get_if<RemoteMatch::CIDR>(&remote.value)) {
        const auto range = parseCIDR(cidr->text);
        return range && flowAddress->matches(range->address, range->prefix);
    }
    return false;
}

bool isCandidate(const FirewallRule& rule, const FlowFacts& facts, const EngineContext& context) {
    // The expiry test is strict: a rule that expires exactly at `now` no longer applies. A rule
    // without an app key passes the app test for every flow.
    return rule.enabled && (!rule.expires || *rule.expires > context.now) &&
           (!rule.appKey || *rule.appKey == facts.identity.key) &&
           profilesMatch(rule.profileIDs, context.profile) &&
           directionMatches(rule.direction, facts.direction) &&
           protocolMatches(rule.proto, facts.proto) && portMatches(rule.port, facts) &&
           remoteMatches(rule.remote, facts);
}

// Higher ranks sort first, so at equal specificity the stricter action wins.
int actionRank(RuleAction action) {
    switch (action) {
        case RuleAction::block:
            return 2;
        case RuleAction::ask:
            return 1;
        case RuleAction::allow:
            return 0;
    }
    return 0;
}

bool temporaryOrderBefore(const FirewallRule& a, const FirewallRule& b) {
    // Equal times give false both ways, as a sort's comparison must; the stable sort then keeps
    // their given order.
    return a.modified > b.modified;
}

bool permanentOrderBefore(const FirewallRule& a, const FirewallRule& b) {
    // Each level is reached only if the one before it ties, so a newer change never lifts an allow
    // rule over a block rule of the same specificity.
    const auto sa = a.specificity(), sb = b.specificity();
    if (sa != sb) return sa > sb;
    const int ra = actionRank(a.action), rb = actionRank(b.action);
    if (ra != rb) return ra > rb;
    return a.modified > b.modified;
}

// Only the pointers are moved, and each is dereferenced, so none may be null.
void sortTemporary(std::vector<const FirewallRule*>& rules) {
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto* a, const auto* b) { return temporaryOrderBefore(*a, *b); });
}

void sortPermanent(std::vector<const FirewallRule*>& rules) {
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto* a, const auto* b) { return permanentOrderBefore(*a, *b); });
}

}  // namespace velmora
