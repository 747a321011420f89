#pragma once
// Conntrack's entry as a queued packet carries it (the queue's NFQA_CT attribute, asked for
// with NFQA_CFG_F_CONNTRACK): the connection's original tuple and the entry's id, read straight
// from the attribute's bytes, so a new connection needs no lookup of its entry.

#include <linux/netlink.h>

#include <cstdint>
#include <optional>

#include "platform/flows/netfilter/PacketTuple.hpp"

namespace velmora {

struct QueuedConntrack {
    /// The original tuple, for TCP and UDP entries of IPv4 and IPv6 only.
    std::optional<PacketTuple> original;
    std::optional<std::uint32_t> id;
};

/// Reads the nested conntrack attributes of `ct` (an NFQA_CT attribute); what is missing,
/// short or of another protocol stays unset.
QueuedConntrack readQueuedConntrack(const nlattr* ct);

}  // namespace velmora
