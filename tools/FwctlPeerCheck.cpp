#include "tools/FwctlPeerCheck.hpp"

namespace velmora {

// Until the code-identity layer can judge a process, no server is trusted.
PeerCheck extensionPeerCheck() {
    return [](int, std::uint32_t, int) { return false; };
}

}  // namespace velmora
