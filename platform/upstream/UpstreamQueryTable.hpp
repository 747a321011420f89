#pragma once
// The DNS queries outstanding on one shared upstream socket, by the id each went out under. A
// query leaves under a random id of its own, never one still outstanding on the socket, and only
// a datagram from its server's address and port with that id answers it; the client's own id is
// put back into the answer. Anything else matches nothing and is dropped: whoever cannot see
// the queries must guess both the socket's port and the id. Not thread-safe: the socket's owner
// locks around it.

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

using Bytes = std::vector<std::uint8_t>;

/// A server's address and port, as a query went to it and as its answer must come from it.
struct UpstreamServer {
    int family = AF_INET;
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;

    /// `host` as IPv4 or IPv6 text (with or without brackets or a zone); none for anything else.
    static std::optional<UpstreamServer> parse(const std::string& host, std::uint16_t port);
    static UpstreamServer from(const sockaddr_storage& address);
    sockaddr_storage toSockaddr(socklen_t* length) const;
    bool operator==(const UpstreamServer&) const = default;

    std::uint32_t scope = 0;  // an IPv6 zone's interface; not compared (the kernel reports none)
};

class UpstreamQueryTable {
  public:
    /// Hears the answer (the client's id back in it), or none when the query could not be sent.
    using Reply = std::function<void(std::optional<Bytes> answer)>;

    /// At most `limit` queries at once (well below the 65,536 ids, so a fresh one is found fast).
    explicit UpstreamQueryTable(std::size_t limit = 4096);

    /// Files a query to `server` and writes its fresh id into `query`; the ticket for remove(),
    /// or 0 when `query` is too short to carry an id or `limit` queries are outstanding here.
    std::uint64_t add(const UpstreamServer& server, Bytes& query, Reply reply);
    /// The reply of the query that a datagram from `from` answers, with the client's id written
    /// back into `answer`, and the query forgotten; null when the datagram answers nothing here.
    Reply match(const UpstreamServer& from, std::uint8_t* answer, std::size_t length);
    /// Forgets the query of `ticket`; false when it is no longer outstanding.
    bool remove(std::uint64_t ticket);
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        UpstreamServer server;
        std::uint16_t clientId = 0;
        std::uint64_t ticket = 0;
        Reply reply;
    };
    std::uint16_t randomId();

    const std::size_t limit_;
    std::unordered_map<std::uint16_t, Entry> entries_;
    std::uint64_t issued_ = 0;
    std::array<std::uint16_t, 512> randoms_{};  // from the kernel's generator, a block at a time
    std::size_t randomsUsed_ = randoms_.size();
};

}  // namespace velmora
