#pragma once
// Everything persisted about the user's choices.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/DNS.hpp"
#include "model/Date.hpp"
#include "model/FirewallRule.hpp"
#include "model/NetworkProfile.hpp"
#include "model/Reflection.hpp"
#include "model/Settings.hpp"

namespace velmora {

struct Policy {
    std::int64_t schemaVersion = 2;
    FirewallSettings settings{};
    std::vector<FirewallRule> rules{};
    Date modified = Date::now();
    DNSSettings dns{};
    std::vector<NetworkProfile> profiles = NetworkProfile::builtIns();
    std::vector<KnownNetwork> networks{};
    std::string newNetworkProfile = "public";  // profile given to a newly met network
    bool profilesEnabled = true;

    // The policy of a fresh installation, made on first use; `modified` is that moment.
    static const Policy& defaults();

    // The first profile whose id equals `id` exactly; nothing for an absent id or no match.
    std::optional<NetworkProfile> profile(std::optional<std::string_view> id) const;

    // Reading is tolerant: every key may be missing or null and then takes this value, which is
    // the declared default except schema version 1 (a file from before the version field) and
    // `modified` the time of reading.
    static Policy velmoraTolerantBase();

    VELMORA_FIELDS(Policy, schemaVersion, settings, rules, modified, dns, profiles, networks,
                   newNetworkProfile, profilesEnabled)
    VELMORA_VALUE_EQUALITY(Policy)
};

}  // namespace velmora
