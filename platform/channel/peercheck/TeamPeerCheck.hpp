#pragma once
// The peer check both ends of the control channel make: the process on the other end must
// satisfy the team requirement (signed by the maker, as the code-identity layer judges it).

#include "platform/channel/ChannelConnection.hpp"

namespace velmora {

PeerCheck teamPeerCheck();

}  // namespace velmora
