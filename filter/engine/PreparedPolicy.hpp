#pragma once
// The rules of a policy made ready for deciding many flows: sorted once into the orders the
// engine tries them in and filed by app, their host names normalised and their addresses parsed.
// Deciding with it gives the same decisions as scanning the rules, at a cost that grows with the
// rules of one app rather than with the whole policy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filter/engine/FlowNames.hpp"
#include "filter/engine/IPAddress.hpp"
#include "model/FirewallRule.hpp"

namespace velmora {

struct FlowFacts;
struct EngineContext;

class PreparedPolicy {
  public:
    PreparedPolicy() = default;
    explicit PreparedPolicy(const std::vector<FirewallRule>& rules);

    // The number of rules it was made from (disabled ones included).
    std::size_t ruleCount() const { return ruleCount_; }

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

    // The first matching rule in the engine's order, or nothing. `temporary` looks at rules
    // with an expiry, in the temporary order; `permanent` at those without, in the permanent
    // order; `block` at every block rule, in the permanent order (an app whose code changed).
    enum class Kind { temporary, permanent, block };
    const Rule* first(Kind kind, const FlowFacts& facts, const EngineContext& context) const;

  private:
    struct Lists;

  public:
    // The rules as one flow sees them: the lists of its app found once, and its host and
    // address worked out once, for all the steps of one decision.
    class ForFlow {
      public:
        ForFlow(const PreparedPolicy& policy, const FlowNames& names);
        const Rule* first(Kind kind, const EngineContext& context) const;

      private:
        const PreparedPolicy& policy_;
        const FlowNames& names_;
        const Lists* app_;
    };

  private:
    // What a destination test needs, made once per rule.
    struct Remote {
        enum class Type : std::uint8_t { any, localNetwork, domain, host, address, range, never };
        Type type = Type::any;
        std::string name;  // normalised domain or host
        std::optional<IPAddress> address;
        int prefix = 0;
    };
    // What the candidate test reads, kept together in each list so that a scan stays in a few
    // cache lines; `rule` points into rules_ for what only the decision needs.
    struct Entry {
        std::uint32_t rule = 0;
        std::uint32_t index = 0;  // position in the policy
        bool limitedToProfiles = false;
        RuleDirection direction = RuleDirection::any;
        RuleProtocol proto = RuleProtocol::any;
        bool anyPort = true;
        int actionRank = 0;
        std::int64_t specificity = 0;
        std::int64_t firstPort = 0, lastPort = 0;
        std::optional<Date> expires;
        Date modified;
        Remote remote;
    };
    struct Lists {
        std::vector<Entry> temporary, permanent, block;  // each sorted in its order
        const std::vector<Entry>& of(Kind kind) const;
    };
    static bool before(Kind kind, const Entry& a, const Entry& b);
    const Entry* firstIn(const std::vector<Entry>& list, const FlowNames& names,
                         const EngineContext& context) const;
    static bool remoteMatches(const Remote& remote, const FlowNames& names);

    std::size_t ruleCount_ = 0;
    std::vector<Rule> rules_;
    std::vector<std::vector<std::string>> profileIDs_;  // by rules_ position
    Lists global_;                                      // rules for every app
    std::unordered_map<std::string, Lists> byApp_;
};

}  // namespace velmora
