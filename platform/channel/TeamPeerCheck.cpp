/*
 * Wraps peerSatisfies() as a callable peer check, asking for the team requirement text on each
 * call.
 */
#include "platform/channel/TeamPeerCheck.hpp"

#include "platform/identity/CodeRequirement.hpp"
#include "platform/identity/LinuxCodeIdentity.hpp"

namespace velmora {

PeerCheck teamPeerCheck() {
    return [](int pid, std::uint32_t uid, int pidfd) {
        return peerSatisfies(pid, uid, pidfd, teamRequirementText());
    };
}

}  // namespace velmora
