/*
 * Files each query in a table and records it in sent without touching a socket; receive then hands
 * a datagram to the reply of the query it matches.
 */
#include "platform/upstream/UpstreamDatagramPool.hpp"

namespace velmora {

std::uint64_t InMemoryUpstreamDatagramPool::send(const std::string& host, std::uint16_t port,
                                                 Bytes query, Reply reply) {
    auto server = UpstreamServer::parse(host, port);
    std::uint64_t ticket = server ? table_.add(*server, query, reply) : 0;
    // The query is filed by now, so a forced failure takes it out again before the reply runs with
    // nothing and the ticket becomes 0.
    if (ticket != 0 && failSends_) {
        table_.remove(ticket);
        ticket = 0;
    }
    if (ticket == 0) {
        reply(std::nullopt);
        return 0;
    }
    sent.push_back({*server, std::move(query)});
    return ticket;
}

void InMemoryUpstreamDatagramPool::cancel(std::uint64_t ticket) {
    table_.remove(ticket);
}

bool InMemoryUpstreamDatagramPool::receive(const UpstreamServer& from, Bytes datagram) {
    Reply reply = table_.match(from, datagram.data(), datagram.size());
    if (!reply) return false;
    reply(std::move(datagram));
    return true;
}

}  // namespace velmora
