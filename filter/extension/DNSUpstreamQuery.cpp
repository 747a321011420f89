#include "filter/extension/DNSUpstreamQuery.hpp"

#include <charconv>
#include <mutex>

namespace velmora {
namespace {

/// Lets exactly one outcome of a forwarded query through.
class OnceFlag {
  public:
    bool claim() {
        std::lock_guard lock(mutex_);
        if (done_) return false;
        done_ = true;
        return true;
    }

  private:
    std::mutex mutex_;
    bool done_ = false;
};

}  // namespace

std::optional<std::uint16_t> parsePortText(const std::string& text) {
    std::uint16_t port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return port;
}

void forwardDNSQuery(DNSUpstreamQuery request, platform::UpstreamConnector& connector,
                     const std::shared_ptr<Queue>& queue, DNSUpstreamOutcome outcome) {
    auto port = parsePortText(request.port);
    if (!port) {
        outcome(std::nullopt);
        return;
    }
    std::weak_ptr<Queue> weakQueue = queue;
    platform::Executor executor = [weakQueue](std::function<void()> job) {
        if (auto q = weakQueue.lock()) q->async(std::move(job));
    };
    auto connection = connector.connect(request.host, *port, request.transport, executor);
    auto flag = std::make_shared<OnceFlag>();
    // The finish step holds the connection until the outcome is known; cancelling it then
    // breaks the cycle through its handlers.
    auto finish = [flag, connection, outcome](std::optional<platform::Bytes> reply) {
        if (!flag->claim()) return;
        connection->cancel();
        outcome(std::move(reply));
    };
    std::weak_ptr<platform::UpstreamConnection> weak = connection;
    const bool udp = request.transport == platform::UpstreamTransport::udp;
    platform::Bytes message = request.query;
    if (!udp) {
        message.insert(message.begin(), {static_cast<std::uint8_t>(request.query.size() >> 8),
                                         static_cast<std::uint8_t>(request.query.size() & 0xFF)});
    }
    connection->start([weak, finish, udp, message](platform::UpstreamState state) {
        if (state != platform::UpstreamState::ready) {
            finish(std::nullopt);
            return;
        }
        auto c = weak.lock();
        if (!c) return;
        c->send(message, [weak, finish, udp](std::optional<std::string> error) {
            auto c = weak.lock();
            if (error || !c) return finish(std::nullopt);
            if (udp) {
                c->receive(65535, [finish](std::optional<platform::Bytes> content,
                                           std::optional<std::string> error) {
                    if (error) return finish(std::nullopt);
                    finish(content ? std::move(content) : platform::Bytes{});
                });
                return;
            }
            c->receive(2, [weak, finish](std::optional<platform::Bytes> length,
                                         std::optional<std::string> error) {
                auto c = weak.lock();
                if (error || !length || length->size() != 2 || !c) return finish(std::nullopt);
                std::size_t n = (std::size_t((*length)[0]) << 8) | (*length)[1];
                if (n == 0) return finish(std::nullopt);
                c->receive(n, [finish](std::optional<platform::Bytes> body,
                                       std::optional<std::string> error) {
                    if (error) return finish(std::nullopt);
                    finish(body ? std::move(body) : platform::Bytes{});
                });
            });
        });
    });
    queue->asyncAfter(request.timeoutSeconds, [finish] { finish(std::nullopt); });
}

}  // namespace velmora
