#pragma once
// DNS messages in the standard wire format: the first question of a query, the two replies the
// DNS proxy makes itself (a sinkhole answer and SERVFAIL), the addresses in an answer, and the
// names of record types. Input may be any bytes: nothing here reads outside them, and a name's
// compression pointers are followed at most 16 times.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

using DNSBytes = std::span<const std::uint8_t>;

struct DNSQuestion {
    std::uint16_t id = 0;
    // Labels joined with ".", lower-cased, no trailing dot; the root name is empty.
    std::string name;
    std::uint16_t qtype = 0;
    std::uint16_t qclass = 0;
    // Offset just past the first question's CLASS field.
    std::size_t questionEnd = 0;

    // The header ID and first question of a query, or nothing when the message is shorter than
    // a header, has no question or its question is malformed or cut short.
    static std::optional<DNSQuestion> parse(DNSBytes message);

    friend bool operator==(const DNSQuestion&, const DNSQuestion&) = default;
};

// "A", "AAAA", "CNAME", ... for the common record types, else "TYPE" and the number.
std::string qtypeName(std::uint16_t type);

// Reads the name at `offset`, following compression pointers, and on success moves `offset`
// just past the name where it first occurs (past its 0 byte or its first pointer).
std::optional<std::string> readName(DNSBytes message, std::size_t& offset);

// The sinkhole reply to a query: NOERROR with the query's question and, for A and AAAA, one
// answer of 0.0.0.0 or :: with a TTL of 60 seconds. `question` must be parsed from `query`; a
// question that does not fit the query gives empty bytes.
std::vector<std::uint8_t> blockedResponse(DNSBytes query, const DNSQuestion& question);

// A SERVFAIL reply that repeats the query's question when there is one; empty bytes for a query
// shorter than a header.
std::vector<std::uint8_t> servfailResponse(DNSBytes query,
                                           const std::optional<DNSQuestion>& question);

// The IPv4 and IPv6 addresses of every A and AAAA record in a response's answer section, as
// text, in record order; a record cut short ends the walk with what was collected.
std::vector<std::string> parseAnswerAddresses(DNSBytes response);

}  // namespace velmora
