/*
 * Supplies the display texts of the inbound policies and the starter list of profiles that each
 * new Policy copies into its own `profiles`.
 */
#include "model/NetworkProfile.hpp"

namespace velmora {

std::string_view label(InboundPolicy inbound) {
    switch (inbound) {
        case InboundPolicy::rules:
            return "Follow my rules";
        case InboundPolicy::localOnly:
            return "Local network only";
        case InboundPolicy::blockAll:
            return "Block all";
    }
    // Reached only by a value outside the declared cases, such as a cast integer; it reads like
    // `rules`, the default of NetworkProfile.
    return "Follow my rules";
}

const std::vector<NetworkProfile>& NetworkProfile::builtIns() {
    static const std::vector<NetworkProfile> profiles{
        {.id = "home", .name = "Home", .inbound = InboundPolicy::rules, .allowLocalNetwork = true},
        {.id = "work",
         .name = "Work",
         .inbound = InboundPolicy::localOnly,
         .allowLocalNetwork = true},
        {.id = "public",
         .name = "Public",
         .inbound = InboundPolicy::blockAll,
         .allowLocalNetwork = false},
    };
    return profiles;
}

}  // namespace velmora
