#pragma once
// Plain DNS over real sockets for the namespace tests: a query, the parts of a reply the tests
// look at, and one exchange over UDP or TCP (with the 2-byte length of DNS over TCP).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// A query with the RD bit for `name`, type A (1) unless told otherwise, class IN.
std::string dnsQuery(std::uint16_t id, const std::string& name, std::uint16_t type = 1);

struct DNSReply {
    std::uint16_t id = 0;
    int rcode = 0;
    std::vector<std::string> addresses;  // the A records' addresses, in order
};

// Nothing for bytes that are not a DNS response.
std::optional<DNSReply> parseDNSReply(const std::string& bytes);

// Sends the query from the calling thread's network namespace and waits for one reply.
std::optional<std::string> askUDP(const std::string& server, const std::string& query,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));
std::optional<std::string> askTCP(const std::string& server, const std::string& query,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace velmora::testing
