/*
 * Builds a conntrack lookup with libmnl in the caller's buffer, netlink header first, then the
 * netfilter header, then the nested tuple; sending it and reading the answer are the caller's
 * part.
 */
#include "platform/flows/netfilter/ConntrackRequest.hpp"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <sys/socket.h>

namespace velmora {

nlmsghdr* putConntrackGet(char* buffer, int direction, const PacketTuple& tuple,
                          std::uint16_t flags, std::uint32_t sequence) {
    nlmsghdr* message = mnl_nlmsg_put_header(buffer);
    // nfnetlink reads the subsystem from the high byte of the type and the message from the low
    // one.
    message->nlmsg_type = (NFNL_SUBSYS_CTNETLINK << 8) | IPCTNL_MSG_CT_GET;
    message->nlmsg_flags = flags;
    message->nlmsg_seq = sequence;
    auto* header = static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(nfgenmsg)));
    header->nfgen_family = static_cast<std::uint8_t>(tuple.family);
    header->version = NFNETLINK_V0;
    header->res_id = 0;
    const bool v4 = tuple.family == AF_INET;
    // Any family but AF_INET is sent as a 16-byte IPv6 address.
    const std::size_t size = v4 ? 4 : 16;
    // Each nest's length is set when it ends, from the message's tail, so inner nests must end
    // first.
    nlattr* nest = mnl_attr_nest_start(message, static_cast<std::uint16_t>(direction));
    nlattr* ip = mnl_attr_nest_start(message, CTA_TUPLE_IP);
    mnl_attr_put(message, v4 ? CTA_IP_V4_SRC : CTA_IP_V6_SRC, size, tuple.source.data());
    mnl_attr_put(message, v4 ? CTA_IP_V4_DST : CTA_IP_V6_DST, size, tuple.destination.data());
    mnl_attr_nest_end(message, ip);
    nlattr* proto = mnl_attr_nest_start(message, CTA_TUPLE_PROTO);
    mnl_attr_put_u8(message, CTA_PROTO_NUM, static_cast<std::uint8_t>(tuple.protocol));
    // The tuple holds ports in host order, the attribute in network order: 53 goes out as bytes 00
    // 35.
    mnl_attr_put_u16(message, CTA_PROTO_SRC_PORT, htons(tuple.sourcePort));
    mnl_attr_put_u16(message, CTA_PROTO_DST_PORT, htons(tuple.destinationPort));
    mnl_attr_nest_end(message, proto);
    mnl_attr_nest_end(message, nest);
    return message;
}

}  // namespace velmora
