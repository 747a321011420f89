#include "filter/engine/PreparedPolicy.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "filter/engine/EngineTypes.hpp"
#include "filter/engine/HostNames.hpp"
#include "filter/engine/RuleMatching.hpp"

namespace velmora {

namespace {

// The last eight bytes of a text, or 0 for a shorter one: a host below a domain of eight bytes
// or more ends with the same word.
std::uint64_t tailOf(std::string_view text) {
    std::uint64_t tail = 0;
    if (text.size() >= sizeof tail)
        std::memcpy(&tail, text.data() + text.size() - sizeof tail, sizeof tail);
    return tail;
}

// The heap bytes of a text beyond the object itself (none while it fits inside).
std::size_t heapBytes(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

// The positions 0..count-1 ordered by `before` with ties in position order, turned into each
// position's rank: the order a stable sort of any subset of the rules gives.
template <class Before>
std::vector<std::uint32_t> ranks(std::size_t count, Before before) {
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), before);
    std::vector<std::uint32_t> rank(count);
    for (std::uint32_t at = 0; at < count; ++at) rank[order[at]] = at;
    return rank;
}

}  // namespace

PreparedPolicy::PreparedPolicy(const std::vector<FirewallRule>& rules)
    : PreparedPolicy(rules, mergeBudget(rules.size())) {}

PreparedPolicy::PreparedPolicy(const std::vector<FirewallRule>& rules, std::size_t budget)
    : ruleCount_(rules.size()) {
    // One entry per enabled rule, in policy order (a disabled rule is never a candidate).
    std::vector<Entry> made;
    std::vector<const FirewallRule*> source;
    made.reserve(rules.size());
    source.reserve(rules.size());
    rules_.reserve(rules.size());
    details_.reserve(rules.size());
    profileIDs_.reserve(rules.size());
    for (const FirewallRule& r : rules) {
        if (!r.enabled) continue;
        Entry e;
        Detail detail;
        e.rule = static_cast<std::uint32_t>(rules_.size());
        e.shapes = shapesOf(r);
        e.flags = 0;
        if (r.expires) {
            e.flags |= Flags::hasExpiry;
            detail.expires = *r.expires;
        }
        if (r.profileIDs && !r.profileIDs->empty()) e.flags |= Flags::limitedToProfiles;
        if (const auto* single = std::get_if<PortMatch::Single>(&r.port.value)) {
            detail.firstPort = detail.lastPort = single->port;
        } else if (const auto* range = std::get_if<PortMatch::Range>(&r.port.value)) {
            detail.firstPort = range->first;
            detail.lastPort = range->last;
        } else {
            e.flags |= Flags::anyPort;
        }
        auto fits = [](std::int64_t port) { return port >= INT32_MIN && port <= INT32_MAX; };
        if (fits(detail.firstPort) && fits(detail.lastPort)) {
            e.firstPort = static_cast<std::int32_t>(detail.firstPort);
            e.lastPort = static_cast<std::int32_t>(detail.lastPort);
        } else {
            e.flags |= Flags::widePorts;
        }
        auto fileName = [&](std::string_view text) {
            const std::string name = normalizeHost(text);
            detail.nameOffset = static_cast<std::uint32_t>(names_.size());
            e.nameSize = static_cast<std::uint32_t>(name.size());
            e.quick = tailOf(name);
            names_ += name;
        };
        if (std::holds_alternative<RemoteMatch::LocalNetwork>(r.remote.value)) {
            e.remote = RemoteType::localNetwork;
        } else if (const auto* d = std::get_if<RemoteMatch::Domain>(&r.remote.value)) {
            fileName(d->text);
            e.remote = e.nameSize == 0 ? RemoteType::never : RemoteType::domain;
        } else if (const auto* h = std::get_if<RemoteMatch::Host>(&r.remote.value)) {
            fileName(h->text);
            e.remote = RemoteType::host;
        } else if (const auto* ip = std::get_if<RemoteMatch::IP>(&r.remote.value)) {
            detail.address = IPAddress::parse(ip->text);
            e.remote = detail.address ? RemoteType::address : RemoteType::never;
            if (detail.address) e.quick = detail.address->words()[0];
        } else if (const auto* cidr = std::get_if<RemoteMatch::CIDR>(&r.remote.value)) {
            if (const auto parsed = parseCIDR(cidr->text)) {
                e.remote = RemoteType::range;
                detail.address = parsed->address;
                detail.prefix = parsed->prefix;
            } else {
                e.remote = RemoteType::never;
            }
        }
        switch (e.remote) {
            case RemoteType::any:
                break;
            case RemoteType::localNetwork:
                e.needs = Facets::local;
                break;
            case RemoteType::domain:
            case RemoteType::host:
                e.needs = Facets::host;
                break;
            case RemoteType::address:
            case RemoteType::range:
                e.needs = Facets::address;
                break;
            case RemoteType::never:
                e.needs = Facets::nothing;
                break;
        }
        details_.push_back(std::move(detail));
        std::string summary = r.summary();
        std::string reason = ruleReason(r.provenance, summary);
        rules_.push_back(
            Rule{r.id, r.action, r.provenance, r.expires, std::move(summary), std::move(reason)});
        profileIDs_.push_back(r.profileIDs.value_or(std::vector<std::string>{}));
        made.push_back(std::move(e));
        source.push_back(&r);
    }

    // The engine's two orders (RuleMatching's temporaryOrderBefore and permanentOrderBefore)
    // on keys worked out once per rule rather than once per comparison.
    struct SortKey {
        std::int64_t specificity;
        int actionRank;
        Date modified;
    };
    std::vector<SortKey> keysOf;
    keysOf.reserve(made.size());
    for (const FirewallRule* r : source)
        keysOf.push_back({r->specificity(), actionRank(r->action), r->modified});
    const std::vector<std::uint32_t> temporaryRank =
        ranks(made.size(), [&](std::uint32_t a, std::uint32_t b) {
            return keysOf[a].modified > keysOf[b].modified;
        });
    const std::vector<std::uint32_t> permanentRank =
        ranks(made.size(), [&](std::uint32_t a, std::uint32_t b) {
            const SortKey &x = keysOf[a], &y = keysOf[b];
            if (x.specificity != y.specificity) return x.specificity > y.specificity;
            if (x.actionRank != y.actionRank) return x.actionRank > y.actionRank;
            return x.modified > y.modified;
        });

    // The rules by app, apps in the order their first rule comes.
    std::vector<std::uint32_t> global;
    std::vector<std::string> keys;
    std::vector<std::vector<std::uint32_t>> own;
    {
        std::unordered_map<std::string_view, std::uint32_t> numbers;
        for (std::uint32_t k = 0; k < made.size(); ++k) {
            const auto& appKey = source[k]->appKey;
            if (!appKey) {
                global.push_back(k);
                continue;
            }
            const auto [at, added] =
                numbers.try_emplace(*appKey, static_cast<std::uint32_t>(keys.size()));
            if (added) {
                keys.push_back(*appKey);
                own.emplace_back();
            }
            own[at->second].push_back(k);
        }
    }

    // Files the entries `ks` as one block: each kind of list sorted by its rank.
    auto file = [&](const std::vector<std::uint32_t>& ks) {
        Block block;
        block.begin = static_cast<std::uint32_t>(entries_.size());
        auto list = [&](auto keep, const std::vector<std::uint32_t>& rank) {
            std::vector<std::uint32_t> chosen;
            for (std::uint32_t k : ks) {
                if (keep(k)) chosen.push_back(k);
            }
            std::sort(chosen.begin(), chosen.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
            for (std::uint32_t k : chosen) {
                entries_.push_back(made[k]);
                entries_.back().rank = rank[k];
            }
            return static_cast<std::uint32_t>(entries_.size());
        };
        auto temporary = [&](std::uint32_t k) { return (made[k].flags & Flags::hasExpiry) != 0; };
        block.temporaryEnd = list(temporary, temporaryRank);
        block.permanentEnd = list([&](std::uint32_t k) { return !temporary(k); }, permanentRank);
        block.blockEnd = list(
            [&](std::uint32_t k) { return rules_[made[k].rule].action == RuleAction::block; },
            permanentRank);
        return block;
    };

    global_ = file(global);
    const std::size_t globalEntries = global_.blockEnd - global_.begin;
    const bool merge = globalEntries * keys.size() <= budget;
    apps_.reserve(keys.size());
    for (std::vector<std::uint32_t>& ks : own) {
        if (merge) ks.insert(ks.end(), global.begin(), global.end());
        apps_.push_back(file(ks));
        apps_.back().withGlobalRules = merge;
    }
    appKeys_ = AppKeyTable(std::move(keys));
    entries_.shrink_to_fit();
}

std::size_t PreparedPolicy::memoryBytes() const {
    std::size_t bytes = sizeof(*this) + rules_.capacity() * sizeof(Rule) +
                        details_.capacity() * sizeof(Detail) +
                        profileIDs_.capacity() * sizeof(profileIDs_[0]) + heapBytes(names_) +
                        entries_.capacity() * sizeof(Entry) + apps_.capacity() * sizeof(Block) +
                        appKeys_.memoryBytes();
    for (const Rule& r : rules_) bytes += heapBytes(r.summary) + heapBytes(r.reason);
    for (const auto& ids : profileIDs_) {
        bytes += ids.capacity() * sizeof(std::string);
        for (const std::string& id : ids) bytes += heapBytes(id);
    }
    return bytes;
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

// One bit for each of the six (direction, protocol) pairs a flow can have.
std::uint8_t PreparedPolicy::shapeOf(FlowDirection direction, FlowProtocol proto) {
    const int protoBit = proto == FlowProtocol::tcp ? 0 : proto == FlowProtocol::udp ? 1 : 2;
    return static_cast<std::uint8_t>(1u << ((direction == FlowDirection::inbound ? 3 : 0) + protoBit));
}

// The pairs the rule's direction and protocol match, asked of the engine's own tests.
std::uint8_t PreparedPolicy::shapesOf(const FirewallRule& rule) {
    std::uint8_t shapes = 0;
    for (FlowDirection direction : {FlowDirection::outbound, FlowDirection::inbound}) {
        for (FlowProtocol proto : {FlowProtocol::tcp, FlowProtocol::udp, FlowProtocol::other}) {
            if (directionMatches(rule.direction, direction) && protocolMatches(rule.proto, proto))
                shapes |= shapeOf(direction, proto);
        }
    }
    return shapes;
}

PreparedPolicy::Probe PreparedPolicy::probe(const FlowNames& names,
                                            const EngineContext& context) const {
    const FlowFacts& facts = names.facts();
    const auto facets = static_cast<std::uint8_t>((facts.remoteHost ? Facets::host : 0) |
                                                  (isLocalScope(facts.scope) ? Facets::local : 0) |
                                                  (facts.remoteAddress ? Facets::address : 0));
    return Probe{names, context, shapeOf(facts.direction, facts.proto), facets,
                 facts.direction == FlowDirection::inbound ? facts.localPort : facts.remotePort};
}

constexpr int kPrefetchLines = 2;

PreparedPolicy::AppRules PreparedPolicy::rulesOf(std::string_view appKey) const {
    AppRules found;
    if (const std::uint32_t number = appKeys_.find(appKey); number != AppKeyTable::npos) {
        const Block& block = apps_[number];
        found.own_ = &block;
        // The block's first lines (two entries each): most walks end in them.
        const char* at = reinterpret_cast<const char*>(entries_.data() + block.begin);
        const char* end = reinterpret_cast<const char*>(entries_.data() + block.blockEnd);
        for (int line = 0; line < kPrefetchLines && at < end; ++line, at += 64) {
            __builtin_prefetch(at);
        }
    }
    return found;
}

bool PreparedPolicy::portMatches(const Entry& e, std::int64_t port) const {
    if (e.flags & Flags::widePorts) {
        const Detail& d = details_[e.rule];
        return d.firstPort <= port && port <= d.lastPort;
    }
    return e.firstPort <= port && port <= e.lastPort;
}

// The kinds after localNetwork: the quick word rules out most flows before the full test.
bool PreparedPolicy::remoteMatches(const Entry& e, const FlowNames& names) const {
    const Detail& d = details_[e.rule];
    switch (e.remote) {
        case RemoteType::any:
            return true;
        case RemoteType::localNetwork:
            return isLocalScope(names.facts().scope);
        case RemoteType::domain: {
            const auto& host = names.normalizedHost();
            if (!host || host->size() < e.nameSize) return false;
            if (e.nameSize >= sizeof e.quick && tailOf(*host) != e.quick) return false;
            return normalizedHostMatchesDomain(
                *host, std::string_view(names_).substr(d.nameOffset, e.nameSize));
        }
        case RemoteType::host: {
            const auto& host = names.normalizedHost();
            if (!host || host->size() != e.nameSize || tailOf(*host) != e.quick) return false;
            return *host == std::string_view(names_).substr(d.nameOffset, e.nameSize);
        }
        case RemoteType::address: {
            const auto& address = names.parsedAddress();
            return address && address->words()[0] == e.quick && *address == *d.address;
        }
        case RemoteType::range: {
            const auto& address = names.parsedAddress();
            return address && address->matches(*d.address, d.prefix);
        }
        case RemoteType::never:
            return false;
    }
    return false;
}

// The first entry in [begin, end) that is a candidate for the flow: the cheap tests of the
// rule's shape, facets and port first, its destination last.
const PreparedPolicy::Entry* PreparedPolicy::firstIn(std::uint32_t begin, std::uint32_t end,
                                                     const Probe& p) const {
    const Date now = p.context.now;
    for (const Entry *e = entries_.data() + begin, *last = entries_.data() + end; e != last; ++e) {
        if (!(e->shapes & p.shape) || (e->needs & ~p.facets)) continue;
        if (!(e->flags & Flags::anyPort) && (!p.port || !portMatches(*e, *p.port))) continue;
        if (e->flags & (Flags::hasExpiry | Flags::limitedToProfiles)) {
            if ((e->flags & Flags::hasExpiry) && !(details_[e->rule].expires > now)) continue;
            if ((e->flags & Flags::limitedToProfiles) &&
                !profilesMatch(profileIDs_[e->rule], p.context.profile))
                continue;
        }
        // A destination of any kind or of the local network is decided by the facets alone.
        if (e->remote > RemoteType::localNetwork && !remoteMatches(*e, p.names)) continue;
        return e;
    }
    return nullptr;
}

PreparedPolicy::Match PreparedPolicy::firstRule(const AppRules& app, const FlowNames& names,
                                                const EngineContext& context) const {
    const Probe p = probe(names, context);
    // The first candidate of a block, which is temporary when it lies before temporaryEnd.
    auto firstOf = [&](const Block& block) {
        const Entry* e = firstIn(block.begin, block.permanentEnd, p);
        const bool temporary = e && e < entries_.data() + block.temporaryEnd;
        return std::pair{e, temporary};
    };
    const Block* own = static_cast<const Block*>(app.own_);
    auto best = firstOf(own && own->withGlobalRules ? *own : global_);
    if (own && !own->withGlobalRules) {
        // Any temporary rule decides before every permanent one; within a kind, the rank.
        const auto mine = firstOf(*own);
        if (mine.first && (!best.first || (mine.second != best.second
                                               ? mine.second
                                               : mine.first->rank < best.first->rank)))
            best = mine;
    }
    if (!best.first) return Match{};
    return Match{&rules_[best.first->rule], best.second};
}

const PreparedPolicy::Rule* PreparedPolicy::firstBlock(const AppRules& app,
                                                       const FlowNames& names,
                                                       const EngineContext& context) const {
    const Probe p = probe(names, context);
    auto firstOf = [&](const Block& block) {
        return firstIn(block.permanentEnd, block.blockEnd, p);
    };
    const Block* own = static_cast<const Block*>(app.own_);
    const Entry* best = firstOf(own && own->withGlobalRules ? *own : global_);
    if (own && !own->withGlobalRules) {
        const Entry* mine = firstOf(*own);
        if (mine && (!best || mine->rank < best->rank)) best = mine;
    }
    return best ? &rules_[best->rule] : nullptr;
}

}  // namespace velmora
