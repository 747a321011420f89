#include "filter/engine/PreparedPolicy.hpp"

#include <algorithm>

#include "filter/engine/EngineTypes.hpp"
#include "filter/engine/HostNames.hpp"
#include "filter/engine/RuleMatching.hpp"

namespace velmora {

const std::vector<PreparedPolicy::Entry>& PreparedPolicy::Lists::of(Kind kind) const {
    switch (kind) {
        case Kind::temporary:
            return temporary;
        case Kind::permanent:
            return permanent;
        case Kind::block:
            return block;
    }
    return permanent;
}

PreparedPolicy::PreparedPolicy(const std::vector<FirewallRule>& rules) : ruleCount_(rules.size()) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const FirewallRule& r = rules[i];
        if (!r.enabled) continue;  // never a candidate
        Entry e;
        e.rule = static_cast<std::uint32_t>(rules_.size());
        e.index = static_cast<std::uint32_t>(i);
        e.limitedToProfiles = r.profileIDs && !r.profileIDs->empty();
        e.direction = r.direction;
        e.proto = r.proto;
        if (const auto* single = std::get_if<PortMatch::Single>(&r.port.value)) {
            e.anyPort = false;
            e.firstPort = e.lastPort = single->port;
        } else if (const auto* range = std::get_if<PortMatch::Range>(&r.port.value)) {
            e.anyPort = false;
            e.firstPort = range->first;
            e.lastPort = range->last;
        }
        e.actionRank = actionRank(r.action);
        e.specificity = r.specificity();
        e.expires = r.expires;
        e.modified = r.modified;
        using Type = Remote::Type;
        if (std::holds_alternative<RemoteMatch::LocalNetwork>(r.remote.value)) {
            e.remote.type = Type::localNetwork;
        } else if (const auto* d = std::get_if<RemoteMatch::Domain>(&r.remote.value)) {
            e.remote.name = normalizeHost(d->text);
            e.remote.type = e.remote.name.empty() ? Type::never : Type::domain;
        } else if (const auto* h = std::get_if<RemoteMatch::Host>(&r.remote.value)) {
            e.remote.type = Type::host;
            e.remote.name = normalizeHost(h->text);
        } else if (const auto* ip = std::get_if<RemoteMatch::IP>(&r.remote.value)) {
            e.remote.address = IPAddress::parse(ip->text);
            e.remote.type = e.remote.address ? Type::address : Type::never;
        } else if (const auto* cidr = std::get_if<RemoteMatch::CIDR>(&r.remote.value)) {
            if (const auto range = parseCIDR(cidr->text)) {
                e.remote.type = Type::range;
                e.remote.address = range->address;
                e.remote.prefix = range->prefix;
            } else {
                e.remote.type = Type::never;
            }
        }
        std::string summary = r.summary();
        std::string reason = ruleReason(r.provenance, summary);
        rules_.push_back(
            Rule{r.id, r.action, r.provenance, r.expires, std::move(summary), std::move(reason)});
        profileIDs_.push_back(r.profileIDs.value_or(std::vector<std::string>{}));
        Lists& lists = r.appKey ? byApp_[*r.appKey] : global_;
        if (r.action == RuleAction::block) lists.block.push_back(e);
        (r.expires ? lists.temporary : lists.permanent).push_back(std::move(e));
    }
    auto sortLists = [](Lists& lists) {
        auto sortList = [](Kind kind, std::vector<Entry>& list) {
            std::sort(list.begin(), list.end(),
                      [kind](const Entry& a, const Entry& b) { return before(kind, a, b); });
        };
        sortList(Kind::temporary, lists.temporary);
        sortList(Kind::permanent, lists.permanent);
        sortList(Kind::block, lists.block);
    };
    sortLists(global_);
    for (auto& [key, lists] : byApp_) sortLists(lists);
}

std::string PreparedPolicy::ruleReason(RuleProvenance provenance, std::string_view summary) {
    const std::string_view prefix = provenance == RuleProvenance::prompt
                                        ? "You chose this when asked: "
                                    : provenance == RuleProvenance::builtIn ? "Built-in rule: "
                                                                            : "Your rule: ";
    std::string text;
    text.reserve(prefix.size() + summary.size() + 1);
    text += prefix;
    text += summary;
    text += '.';
    return text;
}

// The engine's orders, with the position in the policy as the last key (what a stable sort of
// the policy's rules gives).
bool PreparedPolicy::before(Kind kind, const Entry& a, const Entry& b) {
    if (kind == Kind::temporary) {
        if (a.modified != b.modified) return a.modified > b.modified;
    } else {
        if (a.specificity != b.specificity) return a.specificity > b.specificity;
        if (a.actionRank != b.actionRank) return a.actionRank > b.actionRank;
        if (a.modified != b.modified) return a.modified > b.modified;
    }
    return a.index < b.index;
}

bool PreparedPolicy::remoteMatches(const Remote& remote, const FlowNames& names) {
    using Type = Remote::Type;
    switch (remote.type) {
        case Type::any:
            return true;
        case Type::localNetwork:
            return isLocalScope(names.facts().scope);
        case Type::domain: {
            const auto& host = names.normalizedHost();
            return host && normalizedHostMatchesDomain(*host, remote.name);
        }
        case Type::host: {
            const auto& host = names.normalizedHost();
            return host && *host == remote.name;
        }
        case Type::address: {
            const auto& address = names.parsedAddress();
            return address && *address == *remote.address;
        }
        case Type::range: {
            const auto& address = names.parsedAddress();
            return address && address->matches(*remote.address, remote.prefix);
        }
        case Type::never:
            return false;
    }
    return false;
}

const PreparedPolicy::Entry* PreparedPolicy::firstIn(const std::vector<Entry>& list,
                                                     const FlowNames& names,
                                                     const EngineContext& context) const {
    const FlowFacts& facts = names.facts();
    const auto& port =
        facts.direction == FlowDirection::inbound ? facts.localPort : facts.remotePort;
    for (const Entry& e : list) {
        if (e.expires && !(*e.expires > context.now)) continue;
        if (e.limitedToProfiles && !profilesMatch(profileIDs_[e.rule], context.profile)) continue;
        if (!directionMatches(e.direction, facts.direction)) continue;
        if (!protocolMatches(e.proto, facts.proto)) continue;
        if (!e.anyPort && (!port || *port < e.firstPort || *port > e.lastPort)) continue;
        if (!remoteMatches(e.remote, names)) continue;
        return &e;
    }
    return nullptr;
}

const PreparedPolicy::Rule* PreparedPolicy::first(Kind kind, const FlowFacts& facts,
                                                  const EngineContext& context) const {
    const FlowNames names(facts);
    return ForFlow(*this, names).first(kind, context);
}

PreparedPolicy::ForFlow::ForFlow(const PreparedPolicy& policy, const FlowNames& names)
    : policy_(policy), names_(names), app_(nullptr) {
    if (const auto app = policy.byApp_.find(names.facts().identity.key); app != policy.byApp_.end())
        app_ = &app->second;
}

const PreparedPolicy::Rule* PreparedPolicy::ForFlow::first(Kind kind,
                                                           const EngineContext& context) const {
    const Entry* best = policy_.firstIn(policy_.global_.of(kind), names_, context);
    if (app_) {
        const Entry* own = policy_.firstIn(app_->of(kind), names_, context);
        if (own && (!best || before(kind, *own, *best))) best = own;
    }
    return best ? &policy_.rules_[best->rule] : nullptr;
}

}  // namespace velmora
