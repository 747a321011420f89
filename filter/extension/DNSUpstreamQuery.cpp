#include "filter/extension/DNSUpstreamQuery.hpp"

#include <charconv>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/upstream/UpstreamDatagramPool.hpp"

namespace velmora {

bool DNSQueryLimit::tryTake() {
    std::size_t now = count_.load();
    do {
        if (now >= limit_) return false;
    } while (!count_.compare_exchange_weak(now, now + 1));
    return true;
}

std::shared_ptr<void> DNSQueryLimit::take(
    std::initializer_list<std::shared_ptr<DNSQueryLimit>> limits) {
    std::vector<std::shared_ptr<DNSQueryLimit>> taken;
    for (const auto& limit : limits) {
        if (!limit) continue;
        if (!limit->tryTake()) {
            for (const auto& t : taken) t->give();
            return nullptr;
        }
        taken.push_back(limit);
    }
    auto holder = new std::vector<std::shared_ptr<DNSQueryLimit>>(std::move(taken));
    return std::shared_ptr<void>(holder, [](void* p) {
        auto* held = static_cast<std::vector<std::shared_ptr<DNSQueryLimit>>*>(p);
        for (const auto& limit : *held) limit->give();
        delete held;
    });
}

std::optional<std::uint16_t> parsePortText(const std::string& text) {
    std::uint16_t port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return port;
}

namespace {

/// What a forwarded query holds until its outcome: the connection or the pool's ticket, the
/// outcome callback and the time-out, all let go by the winner; a reply or a failure calls the
/// time-out off, so that most queries leave no job behind on the queue.
struct PendingQuery {
    std::mutex mutex;
    std::shared_ptr<UpstreamConnection> connection;
    std::shared_ptr<UpstreamDatagramPool> pool;
    std::uint64_t ticket = 0;
    bool finished = false;
    DNSUpstreamOutcome outcome;
    std::unique_ptr<PendingJob> timeout;

    void finish(std::optional<Bytes> reply) {
        std::shared_ptr<UpstreamConnection> c;
        std::shared_ptr<UpstreamDatagramPool> p;
        std::uint64_t t;
        DNSUpstreamOutcome done;
        std::unique_ptr<PendingJob> timer;
        {
            std::lock_guard lock(mutex);
            if (finished) return;  // exactly one outcome
            finished = true;
            c = std::move(connection);
            p = std::move(pool);
            t = std::exchange(ticket, 0);
            done = std::move(outcome);
            timer = std::move(timeout);
        }
        if (timer) timer->cancel();  // a no-op when the time-out is what finishes
        if (c) c->cancel();
        if (p && t != 0) p->cancel(t);  // the query's place on its socket goes
        if (done) done(std::move(reply));
    }

    /// Keeps the pool's ticket for the time-out's cancel, unless the query is over already.
    void holdTicket(std::shared_ptr<UpstreamDatagramPool> p, std::uint64_t t) {
        {
            std::lock_guard lock(mutex);
            if (!finished) {
                pool = std::move(p);
                ticket = t;
                return;
            }
        }
        if (t != 0) p->cancel(t);
    }
};

/// A UDP query through the connector's shared sockets.
void forwardThroughPool(DNSUpstreamQuery request, std::uint16_t port,
                        const std::shared_ptr<UpstreamDatagramPool>& pool,
                        const std::shared_ptr<Queue>& queue, DNSUpstreamOutcome outcome) {
    auto pending = std::make_shared<PendingQuery>();
    pending->outcome = std::move(outcome);
    {
        auto timeout = queue->asyncAfterCancellable(request.timeoutSeconds,
                                                    [pending] { pending->finish(std::nullopt); });
        std::lock_guard lock(pending->mutex);
        pending->timeout = std::move(timeout);
    }
    std::weak_ptr<PendingQuery> weak = pending;
    std::uint64_t ticket = pool->send(request.host, port, std::move(request.query),
                                      [weak](std::optional<Bytes> reply) {
                                          if (auto p = weak.lock()) p->finish(std::move(reply));
                                      });
    pending->holdTicket(pool, ticket);
}

}  // namespace

void forwardDNSQuery(DNSUpstreamQuery request, UpstreamConnector& connector,
                     const std::shared_ptr<Queue>& queue, DNSUpstreamOutcome outcome) {
    auto port = parsePortText(request.port);
    if (!port) {
        outcome(std::nullopt);
        return;
    }
    if (request.transport == UpstreamTransport::udp) {
        if (auto pool = connector.datagramPool())
            return forwardThroughPool(std::move(request), *port, pool, queue, std::move(outcome));
    }
    // Each event of the connection runs at once on the thread that raised it (the caller's,
    // or the connection's own event thread): every step is short, and a hop through the queue
    // per step would only add wake-ups. The time-out runs on the queue.
    Executor executor = [](std::function<void()> job) { job(); };
    auto connection = connector.connect(request.host, *port, request.transport, executor);
    auto pending = std::make_shared<PendingQuery>();
    pending->connection = connection;
    pending->outcome = std::move(outcome);
    std::weak_ptr<PendingQuery> weakPending = pending;
    // The connection's handlers hold the query weakly: the query holds the connection until
    // its outcome, and the time-out holds the query.
    auto finish = [weakPending](std::optional<Bytes> reply) {
        if (auto p = weakPending.lock()) p->finish(std::move(reply));
    };
    std::weak_ptr<UpstreamConnection> weak = connection;
    const bool udp = request.transport == UpstreamTransport::udp;
    Bytes message = std::move(request.query);
    if (!udp) {
        std::size_t size = message.size();
        message.insert(message.begin(),
                       {static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size & 0xFF)});
    }
    {
        auto timeout = queue->asyncAfterCancellable(request.timeoutSeconds,
                                                    [pending] { pending->finish(std::nullopt); });
        std::lock_guard lock(pending->mutex);
        pending->timeout = std::move(timeout);
    }
    connection.reset();
    auto started = weak.lock();
    if (!started) return;
    started->start([weak, finish, udp, message = std::move(message)](UpstreamState state) {
        if (state != UpstreamState::ready) {
            finish(std::nullopt);
            return;
        }
        auto c = weak.lock();
        if (!c) return;
        c->send(message, [weak, finish, udp](std::optional<std::string> error) {
            auto c = weak.lock();
            if (error || !c) return finish(std::nullopt);
            if (udp) {
                c->receive(65535, [finish](std::optional<Bytes> content,
                                           std::optional<std::string> error) {
                    if (error) return finish(std::nullopt);
                    finish(content ? std::move(content) : Bytes{});
                });
                return;
            }
            c->receive(2, [weak, finish](std::optional<Bytes> length,
                                         std::optional<std::string> error) {
                auto c = weak.lock();
                if (error || !length || length->size() != 2 || !c) return finish(std::nullopt);
                std::size_t n = (std::size_t((*length)[0]) << 8) | (*length)[1];
                if (n == 0) return finish(std::nullopt);
                c->receive(n, [finish](std::optional<Bytes> body,
                                       std::optional<std::string> error) {
                    if (error) return finish(std::nullopt);
                    finish(body ? std::move(body) : Bytes{});
                });
            });
        });
    });
}

}  // namespace velmora
