/*
 * Walks the nested netlink attributes of a conntrack entry and turns them into a tuple and an id
 * in host byte order. One search helper serves each level and passes null through, so a missing
 * outer nest makes the inner lookups fail without checks of their own. The tuple is all or
 * nothing, while the id is read independently of it.
 */
#include "platform/flows/netfilter/QueuedConntrack.hpp"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace velmora {
namespace {

/// The last attribute of `type` directly inside `nest` with at least `size` bytes; none else.
const nlattr* child(const nlattr* nest, std::uint16_t type, std::size_t size = 0) {
    if (!nest) return nullptr;
    const nlattr* found = nullptr;
    const auto* end =
        static_cast<const char*>(mnl_attr_get_payload(nest)) + mnl_attr_get_payload_len(nest);
    // The bytes left are worked out anew for each attribute, so one that claims to run past the
    // nest ends the walk.
    for (auto* attr = static_cast<const nlattr*>(mnl_attr_get_payload(nest));
         mnl_attr_ok(attr, static_cast<int>(end - reinterpret_cast<const char*>(attr)));
         attr = mnl_attr_next(attr))
        if (mnl_attr_get_type(attr) == type) found = attr;
    // Only the last match is measured: a short duplicate after a good one gives none.
    if (found && mnl_attr_get_payload_len(found) < size) return nullptr;
    return found;
}

bool copyAddress(const nlattr* ip, std::uint16_t type, std::size_t size,
                 std::array<std::uint8_t, 16>& to) {
    const nlattr* address = child(ip, type, size);
    if (!address) return false;
    std::memcpy(to.data(), mnl_attr_get_payload(address), size);
    return true;
}

std::optional<PacketTuple> tupleOf(const nlattr* tuple) {
    const nlattr* ip = child(tuple, CTA_TUPLE_IP);
    const nlattr* proto = child(tuple, CTA_TUPLE_PROTO);
    if (!ip || !proto) return std::nullopt;
    PacketTuple t;
    // A lone IPv4 source may already be copied when this fails; the IPv6 branch then overwrites
    // all 16 bytes, or the tuple is dropped.
    if (copyAddress(ip, CTA_IP_V4_SRC, 4, t.source) &&
        copyAddress(ip, CTA_IP_V4_DST, 4, t.destination)) {
        t.family = AF_INET;
    } else if (copyAddress(ip, CTA_IP_V6_SRC, 16, t.source) &&
               copyAddress(ip, CTA_IP_V6_DST, 16, t.destination)) {
        t.family = AF_INET6;
    } else {
        return std::nullopt;
    }
    const nlattr* number = child(proto, CTA_PROTO_NUM, 1);
    const nlattr* sourcePort = child(proto, CTA_PROTO_SRC_PORT, 2);
    const nlattr* destinationPort = child(proto, CTA_PROTO_DST_PORT, 2);
    if (!number || !sourcePort || !destinationPort) return std::nullopt;
    t.protocol = mnl_attr_get_u8(number);
    if (t.protocol != IPPROTO_TCP && t.protocol != IPPROTO_UDP) return std::nullopt;
    // Ports arrive in network order: bytes 01 bb become 443, the same value readPacketTuple makes
    // from the packet.
    t.sourcePort = ntohs(mnl_attr_get_u16(sourcePort));
    t.destinationPort = ntohs(mnl_attr_get_u16(destinationPort));
    return t;
}

}  // namespace

QueuedConntrack readQueuedConntrack(const nlattr* ct) {
    QueuedConntrack found;
    if (!ct) return found;
    found.original = tupleOf(child(ct, CTA_TUPLE_ORIG));
    if (const nlattr* id = child(ct, CTA_ID, 4)) found.id = ntohl(mnl_attr_get_u32(id));
    return found;
}

}  // namespace velmora
