/*
 * Keeps upstream traffic in memory: waiting receives and reply bytes are held separately, and pump
 * matches them whenever either is added, so a test may script a reply before or after the proxy
 * asks for it. Completions and state changes go through the caller's executor, which decides when
 * they run. The connector returns each connection to the proxy and also lists it, so the test can
 * find it and answer or fail it.
 */
#pragma once
// An upstream connector whose servers are scripted by the test: each connection records what
// the proxy sent, and the test answers, fails or leaves it silent.

#include <deque>
#include <mutex>

#include "platform/upstream/UpstreamConnection.hpp"
#include "platform/upstream/UpstreamDatagramPool.hpp"

namespace velmora::testing {

class FakeUpstreamConnection final : public UpstreamConnection {
  public:
    FakeUpstreamConnection(std::string host, std::uint16_t port,
                           UpstreamTransport transport, Executor executor)
        : host(std::move(host)), port(port), transport(transport), executor_(std::move(executor)) {}

    const std::string host;
    const std::uint16_t port;
    const UpstreamTransport transport;
    // Messages are appended end to end, with no mark between one send and the next.
    Bytes sent;
    bool cancelled = false;

    void start(StateHandler onState) override {
        onState_ = std::move(onState);
        // The job holds its own copy, because cancel empties onState_ and may come before the job
        // runs.
        auto handler = onState_;
        executor_([handler] { handler(UpstreamState::ready); });
    }
    void send(Bytes message, SendCompletion done) override {
        sent.insert(sent.end(), message.begin(), message.end());
        executor_([done] { done(std::nullopt); });
    }
    void receive(std::size_t length, ReceiveCompletion done) override {
        pending_.push_back({length, std::move(done)});
        pump();
    }
    void cancel() override {
        cancelled = true;
        // Waiting receives are dropped without their completions being called.
        pending_.clear();
        onState_ = nullptr;  // as the real connection, which drops its handlers
    }

    /// The server answers with these bytes (over TCP, without the length: it is added here).
    void respond(const Bytes& reply) {
        if (transport == UpstreamTransport::tcp) {
            // High byte first: a 300-byte reply is preceded by 0x01 0x2C.
            available_.push_back(std::uint8_t(reply.size() >> 8));
            available_.push_back(std::uint8_t(reply.size() & 0xFF));
        }
        available_.insert(available_.end(), reply.begin(), reply.end());
        // A flag rather than a test for bytes, so that an empty UDP reply still completes a
        // receive.
        datagram_ = true;
        pump();
    }
    // Uses the handler stored by start. Waiting receives are not completed; only the state handler
    // is told.
    void fail() {
        auto handler = onState_;
        executor_([handler] { handler(UpstreamState::failed); });
    }

  private:
    void pump() {
        // One reply can serve several receives: over TCP, a receive of 2 takes the length and a
        // following receive of 300 takes the body.
        while (!pending_.empty() && !cancelled) {
            auto& [length, done] = pending_.front();
            Bytes chunk;
            if (transport == UpstreamTransport::udp) {
                if (!datagram_) return;
                // A UDP receive takes all the bytes waiting, whatever length was asked for.
                chunk.swap(available_);
                datagram_ = false;
            } else {
                // TCP waits for the full length; a shorter amount stays buffered for a later reply
                // to complete.
                if (available_.size() < length) return;
                chunk.assign(available_.begin(), available_.begin() + std::ptrdiff_t(length));
                available_.erase(available_.begin(), available_.begin() + std::ptrdiff_t(length));
            }
            // length and done refer into the queue's front, so the callback is moved out before
            // the pop. The pop comes before the executor call because an executor that runs jobs
            // at once could re-enter through receive.
            auto callback = std::move(done);
            pending_.pop_front();
            executor_([callback, chunk] { callback(chunk, std::nullopt); });
        }
    }

    Executor executor_;
    StateHandler onState_;
    std::deque<std::pair<std::size_t, ReceiveCompletion>> pending_;
    Bytes available_;
    bool datagram_ = false;
};

class FakeUpstreamConnector final : public UpstreamConnector {
  public:
    std::shared_ptr<UpstreamConnection> connect(const std::string& host,
                                                          std::uint16_t port,
                                                          UpstreamTransport transport,
                                                          Executor executor) override {
        auto c =
            std::make_shared<FakeUpstreamConnection>(host, port, transport, std::move(executor));
        // Guards the list only; a test that reads connections while the proxy may still connect
        // needs this lock too.
        std::lock_guard lock(mutex);
        connections.push_back(c);
        return c;
    }
    std::shared_ptr<UpstreamDatagramPool> datagramPool() override { return pool; }
    std::mutex mutex;
    std::vector<std::shared_ptr<FakeUpstreamConnection>> connections;
    /// When set, UDP queries go through these shared sockets instead of connections.
    std::shared_ptr<UpstreamDatagramPool> pool;
};

}  // namespace velmora::testing
