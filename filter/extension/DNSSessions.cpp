/*
 * Carries DNS queries from a client's flow to a verdict, then to a blocking reply or the upstream
 * server, and the answer back. Both session kinds loop through read, verdict, and send or forward;
 * TCP also has to cut its byte stream into messages. Reading goes on while queries wait upstream,
 * so replies can leave in another order than the queries came. A session holds itself from start()
 * to end(), and its callbacks hold it weakly, so an outcome that arrives after it is gone is
 * dropped.
 */
#include "filter/extension/DNSSessions.hpp"

#include <mutex>

#include "filter/extension/DNSUpstreamQuery.hpp"

namespace velmora {


namespace {
// The longest wait for one upstream query, not for the whole session.
constexpr double kUDPTimeoutSeconds = 5.0;
constexpr double kTCPTimeoutSeconds = 8.0;
}  // namespace

// ---- UDP

DNSUDPSession::DNSUDPSession(std::shared_ptr<AppProxyUDPFlow> flow,
                             std::optional<Bytes> auditToken, DNSSessionContext context)
    : flow_(std::move(flow)), auditToken_(std::move(auditToken)), context_(std::move(context)) {}

// Needs a shared_ptr to own the session already, since shared_from_this() relies on it. The
// reference to itself is what keeps the session alive between callbacks.
void DNSUDPSession::start() {
    keepAlive_ = shared_from_this();
    std::weak_ptr<DNSUDPSession> weak = keepAlive_;
    flow_->open(flow_->localEndpoint(), [weak](std::optional<std::string> error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) return self->end();
        self->readNext();
    });
}

void DNSUDPSession::readNext() {
    std::weak_ptr<DNSUDPSession> weak = shared_from_this();
    flow_->readDatagrams([weak](std::vector<Bytes> datagrams, std::vector<HostEndpoint> endpoints,
                                std::optional<std::string> error) {
        if (auto self = weak.lock())
            self->handleDatagrams(std::move(datagrams), std::move(endpoints), std::move(error));
    });
}

// An error or an empty batch ends the session. Otherwise the next read is asked for only after the
// whole batch has been handed on, so one read is open at a time.
void DNSUDPSession::handleDatagrams(std::vector<Bytes> datagrams,
                                    std::vector<HostEndpoint> endpoints,
                                    std::optional<std::string> error) {
    if (error || datagrams.empty()) return end();
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        if (i >= endpoints.size()) break;  // a datagram without its endpoint has no sender
        Bytes& datagram = datagrams[i];
        const HostEndpoint& endpoint = endpoints[i];
        std::optional<DNSQuestion> question = DNSQuestion::parse(datagram);
        // The endpoint of a datagram is the server the client wrote to, so it serves as the
        // upstream of the verdict, as the target of the forwarded query and as the sender of the
        // reply.
        bool blocked = context_.core.dnsVerdictBlocks(question, auditToken_, endpoint.hostname);
        if (blocked && question) {
            send(blockedResponse(datagram, *question), endpoint);
        } else {
            forward(std::move(datagram), std::move(question), endpoint);
        }
    }
    readNext();
}

void DNSUDPSession::forward(Bytes datagram, std::optional<DNSQuestion> question,
                            HostEndpoint endpoint) {
    // Takes a place in the limit of all sessions and in this session's own, so one busy flow is
    // bounded separately. Without a place nothing goes upstream and the client gets a SERVFAIL
    // reply at once.
    auto place = DNSQueryLimit::take({context_.queriesInFlight, ownQueries_});
    if (!place) return deliver(datagram, question, endpoint, std::nullopt);
    std::weak_ptr<DNSUDPSession> weak = shared_from_this();
    // Copies the datagram and the host before both are moved into Kept below; the original query
    // is needed again to build a SERVFAIL reply if no answer comes.
    DNSUpstreamQuery request{UpstreamTransport::udp, endpoint.hostname, endpoint.port,
                             datagram, kUDPTimeoutSeconds};
    // What the outcome needs, kept together: one allocation per query rather than one per part.
    struct Kept {
        Bytes datagram;
        std::optional<DNSQuestion> question;
        HostEndpoint endpoint;
        std::shared_ptr<void> place;
    };
    auto kept = std::make_shared<Kept>(
        Kept{std::move(datagram), std::move(question), std::move(endpoint), std::move(place)});
    forwardDNSQuery(std::move(request), *context_.connector, context_.upstreamQueue,
                    [weak, kept = std::move(kept)](std::optional<Bytes> reply) {
                        // Done before the session is looked up, so the place is given back even
                        // when the session has ended.
                        kept->place.reset();  // free before the reply goes out
                        if (auto self = weak.lock())
                            self->deliver(kept->datagram, kept->question, kept->endpoint,
                                          std::move(reply));
                    });
}

void DNSUDPSession::deliver(const Bytes& datagram, const std::optional<DNSQuestion>& question,
                            const HostEndpoint& endpoint, std::optional<Bytes> reply) {
    if (reply) {
        // The core learns the answer before the client sees it, so the names are known by the time
        // the client connects to one of the addresses. This must also come before the move in the
        // next line.
        if (question) context_.core.learnAnswers(question->name, *reply);
        send(std::move(*reply), endpoint);
    } else {
        send(servfailResponse(datagram, question), endpoint);
    }
}

void DNSUDPSession::send(Bytes bytes, const HostEndpoint& endpoint) {
    if (bytes.empty()) return;
    flow_->writeDatagrams({std::move(bytes)}, {endpoint}, [](std::optional<std::string>) {});
}

// Dropping keepAlive_ may release the last lasting reference. The callbacks that lead here hold a
// locked one, so the object outlives this call.
void DNSUDPSession::end() {
    flow_->closeRead();
    flow_->closeWrite();
    keepAlive_.reset();
}

// ---- TCP

DNSTCPSession::DNSTCPSession(std::shared_ptr<AppProxyTCPFlow> flow,
                             std::optional<Bytes> auditToken, DNSSessionContext context)
    : flow_(std::move(flow)), auditToken_(std::move(auditToken)), context_(std::move(context)) {
    // A TCP flow has one server for all its queries, so it is read once here. Without a remote
    // endpoint host_ stays empty, and start() ends the session as soon as the flow has opened.
    if (auto remote = flow_->remoteEndpoint()) {
        host_ = remote->hostname;
        port_ = remote->port;
    } else {
        port_ = "53";
    }
}

void DNSTCPSession::start() {
    keepAlive_ = shared_from_this();
    std::weak_ptr<DNSTCPSession> weak = keepAlive_;
    flow_->open(std::nullopt, [weak](std::optional<std::string> error) {
        auto self = weak.lock();
        if (!self) return;
        if (error || self->host_.empty()) return self->end();
        self->readNext();
    });
}

void DNSTCPSession::readNext() {
    std::weak_ptr<DNSTCPSession> weak = shared_from_this();
    flow_->readData([weak](Bytes data, std::optional<std::string> error) {
        auto self = weak.lock();
        if (!self) return;
        if (error || data.empty()) return self->end();
        // A read may hold part of a message or several, so the bytes are collected first. Only the
        // read path touches buffer_; replies from upstream leave it alone.
        self->buffer_.insert(self->buffer_.end(), data.begin(), data.end());
        self->processBuffer();
        self->readNext();
    });
}

// Cuts complete messages off the front of the buffer. With 00 05, five bytes and then a single 00,
// the first round takes 7 bytes, and the last byte waits for the next read.
void DNSTCPSession::processBuffer() {
    std::size_t offset = 0;
    while (buffer_.size() - offset >= 2) {
        // The length comes high byte first: 01 2C is 300. A length of 0 gives an empty query and
        // still moves the offset by 2, so the loop always advances.
        std::size_t n = (std::size_t(buffer_[offset]) << 8) | buffer_[offset + 1];
        // The message is not complete yet. What stays behind is at most 65536 bytes, one less than
        // the longest framed message.
        if (buffer_.size() - offset < n + 2) break;
        Bytes query(buffer_.begin() + std::ptrdiff_t(offset + 2),
                    buffer_.begin() + std::ptrdiff_t(offset + 2 + n));
        offset += n + 2;
        std::optional<DNSQuestion> question = DNSQuestion::parse(query);
        bool blocked = context_.core.dnsVerdictBlocks(question, auditToken_, host_);
        if (blocked && question) {
            send(blockedResponse(query, *question));
        } else {
            forward(std::move(query), std::move(question));
        }
    }
    // Removed once after the loop, so the remaining bytes are shifted one time and not after each
    // query.
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(offset));
}

void DNSTCPSession::forward(Bytes query, std::optional<DNSQuestion> question) {
    auto place = DNSQueryLimit::take({context_.queriesInFlight, ownQueries_});
    if (!place) return deliver(query, question, std::nullopt);
    std::weak_ptr<DNSTCPSession> weak = shared_from_this();
    DNSUpstreamQuery request{UpstreamTransport::tcp, host_, port_, query,
                             kTCPTimeoutSeconds};
    // The callback keeps its own copies of the query and question, because the reply may come long
    // after this call has returned.
    forwardDNSQuery(std::move(request), *context_.connector, context_.upstreamQueue,
                    [weak, query, question, place](std::optional<Bytes> reply) mutable {
                        place.reset();  // free before the reply goes out
                        if (auto self = weak.lock())
                            self->deliver(query, question, std::move(reply));
                    });
}

void DNSTCPSession::deliver(const Bytes& query, const std::optional<DNSQuestion>& question,
                            std::optional<Bytes> reply) {
    if (reply) {
        if (question) context_.core.learnAnswers(question->name, *reply);
        send(*reply);
    } else {
        send(servfailResponse(query, question));
    }
}

void DNSTCPSession::send(const Bytes& bytes) {
    // The 2-byte length limits a reply to 65535 bytes; only an oversized sinkhole reply can
    // exceed it, and it is not sent.
    if (bytes.empty() || bytes.size() > 0xFFFF) return;
    // Length and message go out in one write, so replies finishing at the same time cannot come
    // between them. A reply of 300 bytes becomes 01 2C followed by the 300 bytes.
    Bytes framed;
    framed.reserve(bytes.size() + 2);
    framed.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    framed.push_back(static_cast<std::uint8_t>(bytes.size() & 0xFF));
    framed.insert(framed.end(), bytes.begin(), bytes.end());
    flow_->write(std::move(framed), [](std::optional<std::string>) {});
}

void DNSTCPSession::end() {
    flow_->closeRead();
    flow_->closeWrite();
    keepAlive_.reset();
}

}  // namespace velmora
