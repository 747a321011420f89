// Conntrack's entry read from a queued packet's attribute, built here as the kernel nests it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <vector>

#include "platform/flows/netfilter/QueuedConntrack.hpp"

namespace velmora {
namespace {

/// An NFQA_CT attribute with the original tuple (`protocol`, addresses of `size` bytes) and,
/// when given, an id; `withPorts` false leaves the ports out.
class CtAttribute {
  public:
    // An empty `id` writes no CTA_ID at all, which differs from an id of 0.
    CtAttribute(int family, int protocol, std::optional<std::uint32_t> id, bool withPorts = true)
        : buffer_(4096) {
        message_ = mnl_nlmsg_put_header(buffer_.data());
        nlattr* ct = mnl_attr_nest_start(message_, NFQA_CT);
        // Another tuple first: only the original one counts.
        putTuple(CTA_TUPLE_REPLY, family, protocol, 9, withPorts);
        // Starting bytes 1 and 9 tell the tuples apart: this one has source 1, destination 2 and
        // source port 40001, the reply 9, 10 and 40009. A reader that took the first tuple it met
        // would fail the test.
        putTuple(CTA_TUPLE_ORIG, family, protocol, 1, withPorts);
        if (id) mnl_attr_put_u32(message_, CTA_ID, htonl(*id));
        mnl_attr_nest_end(message_, ct);
    }
    // No family header follows the netlink header, so the payload begins with the NFQA_CT
    // attribute itself. The pointer leads into buffer_ and is valid only while this object lives;
    // a temporary in a call's argument lasts until that call has returned.
    const nlattr* get() const {
        return static_cast<const nlattr*>(mnl_nlmsg_get_payload(message_));
    }

  private:
    void putTuple(std::uint16_t which, int family, int protocol, std::uint8_t first,
                  bool withPorts) {
        const bool v4 = family == AF_INET;
        std::array<std::uint8_t, 16> source{}, destination{};
        source[0] = first;
        destination[0] = static_cast<std::uint8_t>(first + 1);
        nlattr* tuple = mnl_attr_nest_start(message_, which);
        nlattr* ip = mnl_attr_nest_start(message_, CTA_TUPLE_IP);
        // The attribute's length follows the family: 4 bytes of the 16-byte array for IPv4, all of
        // it for IPv6.
        mnl_attr_put(message_, v4 ? CTA_IP_V4_SRC : CTA_IP_V6_SRC, v4 ? 4 : 16, source.data());
        mnl_attr_put(message_, v4 ? CTA_IP_V4_DST : CTA_IP_V6_DST, v4 ? 4 : 16, destination.data());
        mnl_attr_nest_end(message_, ip);
        nlattr* proto = mnl_attr_nest_start(message_, CTA_TUPLE_PROTO);
        mnl_attr_put_u8(message_, CTA_PROTO_NUM, static_cast<std::uint8_t>(protocol));
        if (withPorts) {
            // Ports go in network byte order, so the reader has to convert them before they
            // compare equal to 40001 and 443.
            mnl_attr_put_u16(message_, CTA_PROTO_SRC_PORT,
                             htons(static_cast<std::uint16_t>(40000 + first)));
            mnl_attr_put_u16(message_, CTA_PROTO_DST_PORT, htons(443));
        }
        // Nests close innermost first, since each end call sets its attribute's length from the
        // message's current tail.
        mnl_attr_nest_end(message_, proto);
        mnl_attr_nest_end(message_, tuple);
    }

    std::vector<char> buffer_;
    nlmsghdr* message_ = nullptr;
};

TEST(QueuedConntrack, TheOriginalTupleAndIdOfTcpAndUdpEntriesOfBothFamilies) {
    for (int family : {AF_INET, AF_INET6}) {
        for (int protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
            QueuedConntrack ct = readQueuedConntrack(CtAttribute(family, protocol, 0xfeed).get());
            ASSERT_TRUE(ct.original) << family << " " << protocol;
            EXPECT_EQ(ct.original->family, family);
            EXPECT_EQ(ct.original->protocol, protocol);
            EXPECT_EQ(ct.original->source[0], 1);
            EXPECT_EQ(ct.original->destination[0], 2);
            EXPECT_EQ(ct.original->sourcePort, 40001);
            EXPECT_EQ(ct.original->destinationPort, 443);
            EXPECT_EQ(ct.id, 0xfeedu);
        }
    }
}

TEST(QueuedConntrack, WhatIsMissingOrOfAnotherProtocolStaysUnset) {
    QueuedConntrack noId = readQueuedConntrack(CtAttribute(AF_INET, IPPROTO_TCP, {}).get());
    EXPECT_TRUE(noId.original);
    EXPECT_FALSE(noId.id);
    // The ICMP entry still carries port attributes, so only its protocol number can rule the tuple
    // out; the id is read regardless.
    QueuedConntrack icmp = readQueuedConntrack(CtAttribute(AF_INET, IPPROTO_ICMP, 7).get());
    EXPECT_FALSE(icmp.original);
    EXPECT_EQ(icmp.id, 7u);
    // Here the protocol is accepted but the ports are absent, and a tuple without them is not
    // reported.
    EXPECT_FALSE(readQueuedConntrack(CtAttribute(AF_INET6, IPPROTO_UDP, 7, false).get()).original);
    // A null attribute is valid input and gives an empty result.
    EXPECT_FALSE(readQueuedConntrack(nullptr).original);
}

}  // namespace
}  // namespace velmora
