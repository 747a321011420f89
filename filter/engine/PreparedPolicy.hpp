#pragma once
// The rules of a policy made ready for deciding many flows. Each app with rules of its own gets
// one contiguous block of the rules that can apply to it (its own and, within a memory budget,
// the rules for every app), already sorted into the engine's orders: its temporary rules, then
// its permanent rules, then the block rules that still apply after its code changed. A decision
// finds the app's block with one lookup and walks it once, testing each rule on facts reduced
// to a few numbers when the policy was made (host names normalised, addresses parsed, direction
// and protocol folded into one bit set). It decides exactly as scanning the rules does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/engine/AppKeyTable.hpp"
#include "filter/engine/FlowNames.hpp"
#include "filter/engine/IPAddress.hpp"
#include "model/FirewallRule.hpp"

namespace velmora {

struct EngineContext;

class PreparedPolicy {
  public:
    PreparedPolicy() = default;
    explicit PreparedPolicy(const std::vector<FirewallRule>& rules);

    // The number of rules it was made from (disabled ones included).
    std::size_t ruleCount() const { return ruleCount_; }
    // What it holds on the heap and in itself, for the memory figures of the benchmark.
    std::size_t memoryBytes() const;

    // A rule with what the engine needs of it at decision time.
    struct Rule {
        UUID id;
        RuleAction action = RuleAction::block;
        RuleProvenance provenance = RuleProvenance::user;
        std::optional<Date> expires;
        std::string summary;
        std::string reason;  // the explanation when it decides as a permanent rule
    };

    // The explanation of a decision by a permanent rule: the provenance's words and the
    // summary.
    static std::string ruleReason(RuleProvenance provenance, std::string_view summary);

    // The rules that can apply to one app, found once per flow. Finding them asks the cache
    // for the app's first rules, so a caller that has other work to do before it walks them
    // finds them early.
    class AppRules {
        friend class PreparedPolicy;
        const void* own_ = nullptr;  // the app's block, or none for an app without rules
    };
    AppRules rulesOf(std::string_view appKey) const;

    // The rule that decides a flow whose app kept its code: the first matching rule with an
    // expiry in the temporary order, else the first matching one without in the permanent order.
    struct Match {
        const Rule* rule = nullptr;
        bool temporary = false;
    };
    Match firstRule(const AppRules& app, const FlowNames& names,
                    const EngineContext& context) const;
    // The first matching block rule in the permanent order (an app whose code changed).
    const Rule* firstBlock(const AppRules& app, const FlowNames& names,
                           const EngineContext& context) const;

    // The largest number of copies of the rules for every app that may be filed with the apps'
    // own rules; past it, those rules are walked on their own and the two results compared.
    static std::size_t mergeBudget(std::size_t ruleCount) { return 4 * ruleCount + 4096; }
    // Tests set a smaller budget to reach both ways of walking.
    PreparedPolicy(const std::vector<FirewallRule>& rules, std::size_t mergeBudget);

  private:
    enum class RemoteType : std::uint8_t { any, localNetwork, domain, host, address, range, never };
    // What the candidate test reads of one rule, 32 bytes so that a walk stays in a few cache
    // lines. It is filed once in every block the rule belongs to; what only some tests need is
    // kept once per rule in details_ and what only the decision needs in rules_ (both at
    // position `rule`).
    enum Flags : std::uint8_t { hasExpiry = 1, limitedToProfiles = 2, anyPort = 4, widePorts = 8 };
    struct Entry {
        std::uint8_t shapes = 0;  // the (direction, protocol) pairs it matches, one bit each
        std::uint8_t needs = 0;   // the Facets a flow must have for its destination to match
        std::uint8_t flags = anyPort;
        RemoteType remote = RemoteType::any;
        std::uint32_t rule = 0;                    // position in rules_ and details_
        std::int32_t firstPort = 0, lastPort = 0;  // unless widePorts: then in details_
        std::uint32_t rank = 0;                    // position in its order over the whole policy
        std::uint32_t nameSize = 0;                // of a domain or host
        // A word a matching flow must share: a name's last eight bytes (0 for a shorter one),
        // an address's first eight byte places.
        std::uint64_t quick = 0;
    };
    // Two entries to a cache line: the walk's cost is the lines it touches.
    static_assert(sizeof(Entry) == 32);
    struct Detail {
        Date expires;
        std::int64_t firstPort = 0, lastPort = 0;
        std::uint32_t nameOffset = 0;  // in names_
        int prefix = 0;
        std::optional<IPAddress> address;
    };
    // One app's block of entries: [begin, temporaryEnd) temporary, [temporaryEnd, permanentEnd)
    // permanent, [permanentEnd, blockEnd) block.
    struct Block {
        std::uint32_t begin = 0, temporaryEnd = 0, permanentEnd = 0, blockEnd = 0;
        bool withGlobalRules = false;  // the rules for every app are filed in it
    };
    // What a flow has that destinations need: with `needs` tested first, a rule for the local
    // network is decided and most others fail without a look at the names.
    enum Facets : std::uint8_t { host = 1, local = 2, address = 4, nothing = 8 };
    // The facts one walk compares, worked out once per decision.
    struct Probe {
        const FlowNames& names;
        const EngineContext& context;
        std::uint8_t shape;
        std::uint8_t facets;
        const std::optional<std::int64_t>& port;
    };

    static std::uint8_t shapesOf(const FirewallRule& rule);
    static std::uint8_t shapeOf(FlowDirection direction, FlowProtocol proto);
    Probe probe(const FlowNames& names, const EngineContext& context) const;
    const Entry* firstIn(std::uint32_t begin, std::uint32_t end, const Probe& probe) const;
    bool portMatches(const Entry& e, std::int64_t port) const;
    bool remoteMatches(const Entry& e, const FlowNames& names) const;

    std::size_t ruleCount_ = 0;
    std::vector<Rule> rules_;
    std::vector<Detail> details_;                       // by rules_ position
    std::vector<std::vector<std::string>> profileIDs_;  // by rules_ position
    std::string names_;                                 // the normalised names, end to end
    std::vector<Entry> entries_;                        // every block, one after another
    Block global_;                                      // the rules for every app alone
    std::vector<Block> apps_;                           // by number in appKeys_
    AppKeyTable appKeys_;
};

}  // namespace velmora
