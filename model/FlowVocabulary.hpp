#pragma once
// The words that describe an observed flow.

#include "model/Reflection.hpp"

namespace velmora {

VELMORA_ENUM(FlowDirection, outbound, inbound)
VELMORA_ENUM(FlowProtocol, tcp, udp, other)
// Where a remote address lies.
VELMORA_ENUM(NetScope, internet, localNetwork, loopback, multicast, unknown)
// Whether a connection went through the VPN tunnel or directly.
VELMORA_ENUM(RouteKind, tunnel, direct, unknown)
// `pending` while the connection waits for the answer to a prompt.
VELMORA_ENUM(Verdict, allowed, blocked, pending)

}  // namespace velmora
