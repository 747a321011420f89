/*
 * Finds the rule that decides a flow by walking compact entries, reading the larger details only
 * where an entry calls for them. A caller gets an app's block from rulesOf and passes it to
 * firstRule or firstBlock, which turn the flow into a Probe and let firstIn return the first entry
 * that fits, so the order of entries within a block matters. A block either includes the global
 * rules or is searched beside the global block, and the two finds are then compared. The results
 * point into this object's own tables and must not outlive them.
 */
#include "filter/engine/PreparedPolicy.hpp"

#include "filter/engine/EngineTypes.hpp"
#include "filter/engine/HostNames.hpp"
#include "filter/engine/RuleMatching.hpp"

namespace velmora {

// One bit for each of the six (direction, protocol) pairs a flow can have.
std::uint8_t PreparedPolicy::shapeOf(FlowDirection direction, FlowProtocol proto) {
    // The protocol picks bit 0, 1 or 2 and inbound adds 3, so inbound UDP is bit 4, the value 16.
    // One AND then tests an entry against the flow.
    const int protoBit = proto == FlowProtocol::tcp ? 0 : proto == FlowProtocol::udp ? 1 : 2;
    return static_cast<std::uint8_t>(1u
                                     << ((direction == FlowDirection::inbound ? 3 : 0) + protoBit));
}

PreparedPolicy::Probe PreparedPolicy::probe(const FlowNames& names,
                                            const EngineContext& context) const {
    const FlowFacts& facts = names.facts();
    // Records what is known about the flow; an entry whose `needs` holds a bit missing here cannot
    // match.
    const auto facets = static_cast<std::uint8_t>((facts.remoteHost ? Facets::host : 0) |
                                                  (isLocalScope(facts.scope) ? Facets::local : 0) |
                                                  (facts.remoteAddress ? Facets::address : 0));
    // The port that rules test is the local one for inbound flows and the remote one otherwise.
    return Probe{names, context, shapeOf(facts.direction, facts.proto), facets,
                 facts.direction == FlowDirection::inbound ? facts.localPort : facts.remotePort};
}

constexpr int kPrefetchLines = 2;

// An app without a block leaves own_ unset, and the searches then use the global block alone.
PreparedPolicy::AppRules PreparedPolicy::rulesOf(std::string_view appKey) const {
    AppRules found;
    if (const std::uint32_t number = appKeys_.find(appKey); number != AppKeyTable::npos) {
        const Block& block = apps_[number];
        found.own_ = &block;
        // The block's first lines (two entries each): most walks end in them.
        const char* at = reinterpret_cast<const char*>(entries_.data() + block.begin);
        const char* end = reinterpret_cast<const char*>(entries_.data() + block.blockEnd);
        // Stops at the end of the block, so a short one fetches no line that starts beyond it.
        for (int line = 0; line < kPrefetchLines && at < end; ++line, at += 64) {
            __builtin_prefetch(at);
        }
    }
    return found;
}

bool PreparedPolicy::portMatches(const Entry& e, std::int64_t port) const {
    // Entries with this flag have their port range in the details; both ends of a range are
    // included.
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
            // Needs no such length limit, because with equal sizes two short names both have a
            // tail of 0.
            if (!host || host->size() != e.nameSize || tailOf(*host) != e.quick) return false;
            return *host == std::string_view(names_).substr(d.nameOffset, e.nameSize);
        }
        case RemoteType::address: {
            const auto& address = names.parsedAddress();
            // The first word holds a whole IPv4 address but only half of an IPv6 one and says
            // nothing of the family, so the full comparison must follow.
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
        // One shared shape bit is enough, but every needed facet must be present.
        if (!(e->shapes & p.shape) || (e->needs & ~p.facets)) continue;
        // A rule limited to ports never matches a flow whose port is unknown.
        if (!(e->flags & Flags::anyPort) && (!p.port || !portMatches(*e, *p.port))) continue;
        if (e->flags & (Flags::hasExpiry | Flags::limitedToProfiles)) {
            // A rule is already out at the very moment it expires.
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
        // Temporary entries come first in this range, so a permanent one is found only when no
        // temporary one fits.
        const Entry* e = firstIn(block.begin, block.permanentEnd, p);
        const bool temporary = e && e < entries_.data() + block.temporaryEnd;
        return std::pair{e, temporary};
    };
    const Block* own = static_cast<const Block*>(app.own_);
    // A block that includes the global rules is searched alone; otherwise the global block gives
    // the first candidate.
    auto best = firstOf(own && own->withGlobalRules ? *own : global_);
    if (own && !own->withGlobalRules) {
        // Any temporary rule decides before every permanent one; within a kind, the rank.
        const auto mine = firstOf(*own);
        // An app's temporary rule of rank 9 beats a global permanent one of rank 1. Between two of
        // the same kind the lower rank wins, and equal ranks keep the global rule.
        if (mine.first &&
            (!best.first ||
             (mine.second != best.second ? mine.second : mine.first->rank < best.first->rank)))
            best = mine;
    }
    if (!best.first) return Match{};
    return Match{&rules_[best.first->rule], best.second};
}

// Searches the last section of each block, which firstRule does not visit. There is no temporary
// kind here, so rank alone chooses between the app's find and the global one.
const PreparedPolicy::Rule* PreparedPolicy::firstBlock(const AppRules& app, const FlowNames& names,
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
