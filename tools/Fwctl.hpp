#pragma once
// fwctl: talks to the extension over the control channel from the command line.
//
//   fwctl [--socket PATH] register | snapshot | perform JSON | query JSON | answer JSON
//         | install-list ID VERSION FILE | watch SECONDS
//
// Prints a reply's value or body on one line; `watch` prints each pushed message as one line
// "SELECTOR BODY" until the time is up. Exit status: 0 after a reply (or a handled answer, or a
// finished watch), 1 for a usage error, 2 when the extension is unreachable, fails the peer
// check or goes away before replying.

#include <ostream>
#include <string>
#include <vector>

#include "platform/channel/ChannelConnection.hpp"

namespace velmora {

inline constexpr int kFwctlOK = 0;
inline constexpr int kFwctlUsage = 1;
inline constexpr int kFwctlUnreachable = 2;

// Runs one fwctl command line (without the program name). The extension's process must pass
// peerCheck.
int runFwctl(const std::vector<std::string>& args, const PeerCheck& peerCheck, std::ostream& out,
             std::ostream& err);

}  // namespace velmora
