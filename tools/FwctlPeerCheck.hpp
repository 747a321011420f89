#pragma once
// The check fwctl makes of the process serving the control channel: it must be the maker's
// signed extension.

#include "platform/channel/ChannelConnection.hpp"

namespace velmora {

PeerCheck extensionPeerCheck();

}  // namespace velmora
