#pragma once
// A request to conntrack's netlink interface for the one entry that holds a tuple.

#include <linux/netlink.h>

#include <cstdint>

#include "platform/flows/netfilter/PacketTuple.hpp"

namespace velmora {

/// Writes into `buffer` (MNL_SOCKET_BUFFER_SIZE bytes) a request for the entry whose tuple in
/// `direction` (CTA_TUPLE_ORIG or CTA_TUPLE_REPLY) is `tuple`, as that direction's packets
/// show it, and returns the message.
nlmsghdr* putConntrackGet(char* buffer, int direction, const PacketTuple& tuple,
                          std::uint16_t flags, std::uint32_t sequence);

}  // namespace velmora
