#pragma once
// The policy the flow and DNS paths work with: the stored policy with the active network
// profile's overrides, together with what those paths derive from it once instead of on every
// flow or query (the engine's prepared rules, the user's DNS lists in normalised form).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filter/core/FirewallCore.hpp"
#include "filter/engine/PreparedPolicy.hpp"

namespace velmora {

struct FirewallCore::Effective {
    // Which stored policy and network profile this was built from.
    std::uint64_t generation = 0;
    std::optional<std::string> profileID;

    Policy policy;
    // The active profile as the engine sees it: only while profiles are enabled.
    std::optional<NetworkProfile> profile;
    // The engine's index of the effective rules.
    PreparedPolicy prepared;

    struct ListEntry {
        std::string domain;  // normalised
        std::optional<Date> expires;
        bool appliesAt(Date moment) const { return !expires || *expires > moment; }
    };
    static std::vector<ListEntry> normalised(const std::vector<DomainEntry>& entries);
    std::vector<ListEntry> allowList;
    std::vector<ListEntry> blockList;
};

}  // namespace velmora
