#pragma once
// What every DNS-proxy flow shares: what the client sent and the proxy has not read yet, and
// the proxy's read waiting for it. Completions always run outside the lock.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/flows/DNSProxyFlows.hpp"

namespace velmora {

template <typename Item>
class FlowReadQueue {
  public:
    /// Items for the read (none when the client ended the flow), or an error.
    using Reader = std::function<void(std::vector<Item> items, std::optional<std::string> error)>;

    /// `wholeBatch`: a read takes everything waiting (datagrams); else one item (segments).
    explicit FlowReadQueue(bool wholeBatch) : wholeBatch_(wholeBatch) {}

    /// The client sent an item; dropped once the flow ended or its reading was closed.
    void push(Item item) {
        std::unique_lock lock(mutex_);
        if (ended_ || closed_) return;
        items_.push_back(std::move(item));
        deliver(lock);
    }
    /// The client ended the flow: the pending or next read gets no items.
    void end() {
        std::unique_lock lock(mutex_);
        ended_ = true;
        deliver(lock);
    }
    /// The proxy closed its reading: the pending or next read gets an error.
    void close() {
        std::unique_lock lock(mutex_);
        closed_ = true;
        deliver(lock);
    }
    void read(Reader reader) {
        std::unique_lock lock(mutex_);
        pending_ = std::move(reader);
        deliver(lock);
    }
    bool finished() const {
        std::lock_guard lock(mutex_);
        return ended_ || closed_;
    }
    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

  private:
    void deliver(std::unique_lock<std::mutex>& lock) {
        if (!pending_) return;
        std::optional<std::string> error;
        std::vector<Item> items;
        if (closed_) {
            error = "The flow is closed.";
        } else if (!items_.empty()) {
            std::size_t count = wholeBatch_ ? items_.size() : 1;
            for (std::size_t i = 0; i < count; ++i) {
                items.push_back(std::move(items_.front()));
                items_.pop_front();
            }
        } else if (!ended_) {
            return;  // nothing yet
        }
        Reader reader = std::exchange(pending_, nullptr);
        lock.unlock();
        reader(std::move(items), std::move(error));
    }

    const bool wholeBatch_;
    mutable std::mutex mutex_;
    std::deque<Item> items_;
    Reader pending_;
    bool ended_ = false;
    bool closed_ = false;
};

/// A UDP flow's read completion fed from a queue of datagrams.
inline FlowReadQueue<Datagram>::Reader datagramReader(AppProxyUDPFlow::ReadCompletion done) {
    return [done = std::move(done)](std::vector<Datagram> items, std::optional<std::string> error) {
        std::vector<Bytes> datagrams;
        std::vector<HostEndpoint> endpoints;
        for (Datagram& d : items) {
            datagrams.push_back(std::move(d.data));
            endpoints.push_back(std::move(d.endpoint));
        }
        done(std::move(datagrams), std::move(endpoints), std::move(error));
    };
}

/// A TCP flow's read completion fed from a queue of segments (one per read).
inline FlowReadQueue<Bytes>::Reader segmentReader(AppProxyTCPFlow::ReadCompletion done) {
    return [done = std::move(done)](std::vector<Bytes> items, std::optional<std::string> error) {
        done(items.empty() ? Bytes{} : std::move(items.front()), std::move(error));
    };
}

}  // namespace velmora
