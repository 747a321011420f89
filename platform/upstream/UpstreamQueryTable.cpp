/*
 * Matches DNS answers to the queries waiting for them by swapping ids. add() saves the client's
 * id, writes a random one into the query and files the reply under it. match() looks that id up,
 * checks the sender, puts the client's id back and gives up the reply, while remove() drops a
 * query by its ticket. Servers from parse() and from() are compared with each other, so both must
 * describe the same server alike.
 */
#include "platform/upstream/UpstreamQueryTable.hpp"

#include "platform/base/SocketAddress.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>

#include <cstring>
#include <random>

namespace velmora {

std::optional<UpstreamServer> UpstreamServer::parse(const std::string& hostText,
                                                    std::uint16_t port) {
    UpstreamServer server;
    server.port = port;
    // The defaults already say AF_INET, so IPv4 text needs only its 4 bytes written; the other 12
    // stay zero, and sameServer() compares them too.
    if (inet_pton(AF_INET, hostText.c_str(), server.address.data()) == 1) return server;
    std::string host = hostText;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    // AI_NUMERICHOST keeps this to parsing: a host name fails here instead of causing a lookup.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    sockaddr_storage ss{};
    std::memcpy(&ss, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    server = from(ss);
    // getaddrinfo was given no service, so the port that from() copied is 0.
    server.port = port;
    return server;
}

UpstreamServer UpstreamServer::from(const sockaddr_storage& ss) {
    const SocketAddressParts parts = splitSocketAddress(ss);
    UpstreamServer s;
    s.family = parts.family;
    s.address = parts.address;
    s.port = parts.port;
    s.scope = parts.scope;
    return s;
}

sockaddr_storage UpstreamServer::toSockaddr(socklen_t* length) const {
    return joinSocketAddress({family, address, port, scope}, length);
}

namespace {
bool sameServer(const UpstreamServer& a, const UpstreamServer& b) {
    return a.family == b.family && a.port == b.port && a.address == b.address;
}
}  // namespace

UpstreamQueryTable::UpstreamQueryTable(std::size_t limit) : limit_(limit) {
    entries_.reserve(limit);
}

std::uint16_t UpstreamQueryTable::randomId() {
    // The counter starts at the end of the block, so the first call fills it; each fill then
    // serves 512 ids.
    if (randomsUsed_ == randoms_.size()) {
        std::size_t filled = 0;
        auto* bytes = reinterpret_cast<std::uint8_t*>(randoms_.data());
        while (filled < sizeof randoms_) {
            ssize_t n = getrandom(bytes + filled, sizeof randoms_ - filled, 0);
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (filled < sizeof randoms_) {  // no getrandom: the library's own source
            std::random_device device;
            for (auto& r : randoms_) r = static_cast<std::uint16_t>(device());
        }
        randomsUsed_ = 0;
    }
    return randoms_[randomsUsed_++];
}

std::uint64_t UpstreamQueryTable::add(const UpstreamServer& server, Bytes& query, Reply reply) {
    if (query.size() < 2 || entries_.size() >= limit_) return 0;
    std::uint16_t id = randomId();
    while (entries_.count(id)) id = randomId();
    Entry entry;
    entry.server = server;
    entry.clientId = static_cast<std::uint16_t>((query[0] << 8) | query[1]);
    // A serial number above the low 16 bits, the id within them: the first query, under id 0x1234,
    // gets 0x11234. The serial starts at 1, so a ticket is never the 0 that means failure.
    entry.ticket = (++issued_ << 16) | id;
    entry.reply = std::move(reply);
    query[0] = static_cast<std::uint8_t>(id >> 8);
    query[1] = static_cast<std::uint8_t>(id & 0xFF);
    std::uint64_t ticket = entry.ticket;
    entries_.emplace(id, std::move(entry));
    return ticket;
}

UpstreamQueryTable::Reply UpstreamQueryTable::match(const UpstreamServer& from,
                                                    std::uint8_t* answer, std::size_t length) {
    if (length < 12) return nullptr;  // not even a DNS header
    auto id = static_cast<std::uint16_t>((answer[0] << 8) | answer[1]);
    auto it = entries_.find(id);
    if (it == entries_.end() || !sameServer(it->second.server, from)) return nullptr;
    answer[0] = static_cast<std::uint8_t>(it->second.clientId >> 8);
    answer[1] = static_cast<std::uint8_t>(it->second.clientId & 0xFF);
    // Moved out first, since erase() destroys the entry.
    Reply reply = std::move(it->second.reply);
    entries_.erase(it);
    return reply;
}

bool UpstreamQueryTable::remove(std::uint64_t ticket) {
    auto it = entries_.find(static_cast<std::uint16_t>(ticket & 0xFFFF));
    // Ids are reused once free, so the whole ticket must agree: a late remove(0x11234) must not
    // drop a newer query filed as 0x51234.
    if (it == entries_.end() || it->second.ticket != ticket) return false;
    entries_.erase(it);
    return true;
}

}  // namespace velmora
