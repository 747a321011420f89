/*
 * Builds and reads DNS wire format by hand and carries it over short-lived IPv4 sockets. A test
 * passes the bytes from dnsQuery to askUDP or askTCP and gives the returned bytes to
 * parseDNSReply. The exchange functions treat both messages as opaque, apart from the TCP length
 * prefix, which is added and stripped there. Each exchange opens its own socket and closes it
 * before returning, so no state is kept between calls.
 */
#include "DNSMessages.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The caller makes sure that at + 1 is inside the string. The unsigned casts stop bytes from 0x80
// up being sign-extended: 0x01 0x2C reads as 300.
std::uint16_t get16(const std::string& in, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) << 8 |
                                      static_cast<unsigned char>(in[at + 1]));
}

// The offset after the name at `at`, or nothing when it runs past the end.
std::optional<std::size_t> skipName(const std::string& in, std::size_t at) {
    while (at < in.size()) {
        const auto length = static_cast<unsigned char>(in[at]);
        if (length == 0) return at + 1;
        // Two set top bits mark a compression pointer, which takes two bytes and ends the name.
        // Its target isn't followed, since the caller needs just the position after it.
        if ((length & 0xC0) == 0xC0)
            return at + 2 <= in.size() ? std::optional(at + 2) : std::nullopt;
        at += 1 + length;
    }
    return std::nullopt;
}

// `server` is a dotted IPv4 address; host names are not looked up.
sockaddr_in serverAddress(const std::string& server) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    inet_pton(AF_INET, server.c_str(), &address.sin_addr);
    return address;
}

// Also true when the peer has closed or the socket has an error; the recv that follows reports
// which.
bool readable(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

}  // namespace

std::string dnsQuery(std::uint16_t id, const std::string& name, std::uint16_t type) {
    std::string out;
    put16(out, id);
    put16(out, 0x0100);  // a standard query, recursion desired
    // One question, then zero answer, authority and additional records.
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    std::size_t start = 0;
    // Writes each label behind its length byte: "a.bc" becomes 1 'a' 2 'b' 'c', and the zero byte
    // after the loop ends the name. Labels should be 1 to 63 bytes long, with no dot at the end of
    // the name.
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        out.push_back(static_cast<char>(dot - start));
        out.append(name, start, dot - start);
        start = dot + 1;
    }
    out.push_back('\0');
    put16(out, type);
    put16(out, 1);
    return out;
}

std::optional<DNSReply> parseDNSReply(const std::string& bytes) {
    // The header is 12 bytes, and the top bit of its third byte marks a response, so an echoed
    // query is refused.
    if (bytes.size() < 12 || !(static_cast<unsigned char>(bytes[2]) & 0x80)) return std::nullopt;
    DNSReply reply;
    reply.id = get16(bytes, 0);
    reply.rcode = static_cast<unsigned char>(bytes[3]) & 0x0F;
    const std::uint16_t questions = get16(bytes, 4), answers = get16(bytes, 6);
    std::size_t at = 12;
    for (std::uint16_t q = 0; q < questions; ++q) {
        auto next = skipName(bytes, at);
        // The 4 bytes after the name are the question's type and class.
        if (!next || *next + 4 > bytes.size()) return std::nullopt;
        at = *next + 4;
    }
    for (std::uint16_t a = 0; a < answers; ++a) {
        auto next = skipName(bytes, at);
        // Type, class, TTL and data length take 10 bytes, the length being the last two, at offset
        // 8. A record cut short rejects the whole reply, even if addresses were already found.
        if (!next || *next + 10 > bytes.size()) return std::nullopt;
        const std::uint16_t type = get16(bytes, *next), length = get16(bytes, *next + 8);
        at = *next + 10;
        if (at + length > bytes.size()) return std::nullopt;
        // Other records, such as a CNAME ahead of the address, are stepped over by their length.
        if (type == 1 && length == 4) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, bytes.data() + at, text, sizeof text);
            reply.addresses.emplace_back(text);
        }
        at += length;
    }
    return reply;
}

std::optional<std::string> askUDP(const std::string& server, const std::string& query,
                                  std::chrono::milliseconds limit) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address = serverAddress(server);
    std::optional<std::string> reply;
    if (sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&address),
               sizeof address) == static_cast<ssize_t>(query.size()) &&
        readable(fd, limit)) {
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // An empty datagram gives an empty string, which differs from the nullopt of a timeout or
        // failure.
        if (n >= 0) reply.emplace(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

std::optional<std::string> askTCP(const std::string& server, const std::string& query,
                                  std::chrono::milliseconds limit) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    timeval timeout{static_cast<time_t>(limit.count() / 1000), 0};
    // On Linux the send timeout bounds connect as well, which could otherwise wait much longer for
    // a server that doesn't answer.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address = serverAddress(server);
    std::string framed;
    put16(framed, static_cast<std::uint16_t>(query.size()));
    framed += query;
    std::optional<std::string> reply;
    std::string got;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(framed.size())) {
        char buffer[4096];
        // TCP may deliver the reply in pieces, so they are gathered until complete. The limit
        // starts afresh for each wait.
        while (readable(fd, limit)) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
            // Both prefix bytes must be there before get16 reads them. A prefix of 29 is complete
            // at 31 bytes; anything beyond that is dropped.
            if (got.size() >= 2 && got.size() >= 2u + get16(got, 0)) {
                reply = got.substr(2, get16(got, 0));
                break;
            }
        }
    }
    close(fd);
    return reply;
}

}  // namespace velmora::testing
