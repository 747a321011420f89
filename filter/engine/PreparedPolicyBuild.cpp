// How a prepared policy is made from the rules: the entries, their orders and the blocks.
#include "filter/engine/PreparedPolicy.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "filter/engine/HostNames.hpp"
#include "filter/engine/RuleMatching.hpp"

namespace velmora {

namespace {

// The heap bytes of a text beyond the object itself (none while it fits inside).
std::size_t heapBytes(const std::string& text) {
    // A string that still fits inside its object reports the same capacity as an empty one, so
    // only a larger capacity means a separate allocation; the extra byte is for the terminator.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

// The positions 0..count-1 ordered by `before` with ties in position order, turned into each
// position's rank: the order a stable sort of any subset of the rules gives.
template <class Before>
std::vector<std::uint32_t> ranks(std::size_t count, Before before) {
    // Sorting positions gives a list of which rule comes where, and the last loop inverts it. If
    // three rules sort as 2, 0, 1, then rule 2 gets rank 0, rule 0 gets rank 1 and rule 1 gets
    // rank 2. No two positions share a rank, so later sorts by rank need no tie-breaking.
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

// Works in three passes: reduce each enabled rule to an entry plus its details, rank all of them
// in both orders, then file the entries into blocks. The budget only decides whether the rules for
// every app are copied into each app's block.
PreparedPolicy::PreparedPolicy(const std::vector<FirewallRule>& rules, std::size_t budget)
    : ruleCount_(rules.size()) {
    // One entry per enabled rule, in policy order (a disabled rule is never a candidate).
    std::vector<Entry> made;
    // These pointers reach into the caller's vector, so they are used during construction only;
    // whatever is needed later is copied into the members.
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
        // made, source, rules_, details_ and profileIDs_ each grow by one per enabled rule, so one
        // position serves all five. A skipped disabled rule takes no position, and a push left out
        // of this loop would shift every later rule's data.
        e.rule = static_cast<std::uint32_t>(rules_.size());
        e.shapes = shapesOf(r);
        // Clears the default anyPort, which must be set again only for a rule that names no port.
        e.flags = 0;
        if (r.expires) {
            e.flags |= Flags::hasExpiry;
            detail.expires = *r.expires;
        }
        // An empty profile list counts as no limit, as it does in profilesMatch.
        if (r.profileIDs && !r.profileIDs->empty()) e.flags |= Flags::limitedToProfiles;
        // A single port becomes a range of one, so port 443 is stored as 443 to 443 and needs no
        // kind of its own.
        if (const auto* single = std::get_if<PortMatch::Single>(&r.port.value)) {
            detail.firstPort = detail.lastPort = single->port;
        } else if (const auto* range = std::get_if<PortMatch::Range>(&r.port.value)) {
            detail.firstPort = range->first;
            detail.lastPort = range->last;
        } else {
            e.flags |= Flags::anyPort;
        }
        // Rule ports are 64 bits wide but an entry has room for 32. A range of 1 to 5000000000
        // therefore keeps its ends in the details alone, and widePorts says to look there; cutting
        // them down would change which ports match.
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
            // A domain that normalises to nothing is filed as never matching, while an empty host
            // name stays a host, since remoteMatches compares hosts for plain equality.
            e.remote = e.nameSize == 0 ? RemoteType::never : RemoteType::domain;
        } else if (const auto* h = std::get_if<RemoteMatch::Host>(&r.remote.value)) {
            fileName(h->text);
            e.remote = RemoteType::host;
        } else if (const auto* ip = std::get_if<RemoteMatch::IP>(&r.remote.value)) {
            detail.address = IPAddress::parse(ip->text);
            // Text that doesn't parse can match no flow, so the rule is kept but marked never. It
            // still counts as a rule and still has a position.
            e.remote = detail.address ? RemoteType::address : RemoteType::never;
            if (detail.address) e.quick = detail.address->words()[0];
        } else if (const auto* cidr = std::get_if<RemoteMatch::CIDR>(&r.remote.value)) {
            if (const auto parsed = parseCIDR(cidr->text)) {
                // The quick word stays 0 for a range: a prefix may cover fewer bits than that
                // word, so addresses inside the range can differ in it.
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
    // Every rule gets a rank in both orders, though a temporary rank is used only for rules with
    // an expiry. Ranking the whole policy once makes ranks from different blocks comparable.
    const std::vector<std::uint32_t> temporaryRank = ranks(
        made.size(),
        [&](std::uint32_t a, std::uint32_t b) { return keysOf[a].modified > keysOf[b].modified; });
    // Specificity outweighs the action: an allow rule of specificity 30 comes before a block rule
    // of 10. At equal specificity block (2) comes before ask (1), and the newer change settles
    // what is left.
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
        // The keys are views of the caller's rules, not of the strings in `keys`, which may move
        // when that vector grows and leave the views dangling.
        std::unordered_map<std::string_view, std::uint32_t> numbers;
        for (std::uint32_t k = 0; k < made.size(); ++k) {
            const auto& appKey = source[k]->appKey;
            if (!appKey) {
                global.push_back(k);
                continue;
            }
            // The number offered is the next free index, and it is used only if the app is new.
            // This keeps keys and own in step, so number n means the same app in both.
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
        // Appends the entries that pass `keep` and returns the new end of entries_, which is where
        // the next list begins. The three calls below must therefore stay in this order and
        // nothing else may append between them.
        auto list = [&](auto keep, const std::vector<std::uint32_t>& rank) {
            std::vector<std::uint32_t> chosen;
            for (std::uint32_t k : ks) {
                if (keep(k)) chosen.push_back(k);
            }
            // The order of `ks` doesn't matter, so rules for every app can simply be added after
            // an app's own and still end up in their right places.
            std::sort(chosen.begin(), chosen.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
            for (std::uint32_t k : chosen) {
                entries_.push_back(made[k]);
                // The rank belongs to the copy, because a rule filed in two lists can have a
                // different rank in each.
                entries_.back().rank = rank[k];
            }
            return static_cast<std::uint32_t>(entries_.size());
        };
        auto temporary = [&](std::uint32_t k) { return (made[k].flags & Flags::hasExpiry) != 0; };
        block.temporaryEnd = list(temporary, temporaryRank);
        block.permanentEnd = list([&](std::uint32_t k) { return !temporary(k); }, permanentRank);
        // This list repeats rules already filed above, temporary block rules included, and orders
        // them all by the permanent rank. A block rule thus takes two entries in its block.
        block.blockEnd =
            list([&](std::uint32_t k) { return rules_[made[k].rule].action == RuleAction::block; },
                 permanentRank);
        return block;
    };

    global_ = file(global);
    const std::size_t globalEntries = global_.blockEnd - global_.begin;
    // The product is the number of extra entries merging would cost. With 2000 rules the default
    // budget is 12096; if the rules for every app take 1000 entries, 12 apps merge (12000) and 13
    // do not (13000). Without such rules the product is 0 and the blocks count as merged.
    const bool merge = globalEntries * keys.size() <= budget;
    apps_.reserve(keys.size());
    for (std::vector<std::uint32_t>& ks : own) {
        if (merge) ks.insert(ks.end(), global.begin(), global.end());
        apps_.push_back(file(ks));
        apps_.back().withGlobalRules = merge;
    }
    // apps_ was filled in the order of keys, so a key's index is also its block's index. The keys
    // are moved away here, so this has to follow the last use of them.
    appKeys_ = AppKeyTable(std::move(keys));
    entries_.shrink_to_fit();
}

// Counts capacity rather than size, since reserved but unused room is held too. Texts and profile
// lists need loops of their own because each may have a separate allocation.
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
    // Any provenance other than prompt and builtIn gets the user's wording. A built-in rule with
    // the summary "Block ads" yields "Built-in rule: Block ads."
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

// The pairs the rule's direction and protocol match, asked of the engine's own tests.
std::uint8_t PreparedPolicy::shapesOf(const FirewallRule& rule) {
    // Tries all six pairs and collects the bits of those that match. A rule for any direction and
    // protocol matches six, an outbound one for any protocol three, an outbound TCP one a single
    // pair.
    std::uint8_t shapes = 0;
    for (FlowDirection direction : {FlowDirection::outbound, FlowDirection::inbound}) {
        for (FlowProtocol proto : {FlowProtocol::tcp, FlowProtocol::udp, FlowProtocol::other}) {
            if (directionMatches(rule.direction, direction) && protocolMatches(rule.proto, proto))
                shapes |= shapeOf(direction, proto);
        }
    }
    return shapes;
}

}  // namespace velmora
