#pragma once
// A small stand-in for the filtering service on a socket of the test's own: it answers
// register: with "1.0", answers or holds the other calls as the test says, and pushes calls to
// every connected app. The test process is signed by the build, so it passes the app's check.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/channel/ChannelListener.hpp"

namespace velmora::testing {

class TestControlServer {
  public:
    // Selectors left unanswered (held until the connection ends). Set both before start().
    std::set<std::string> hold;
    // The body sent back for each data call that is answered (an empty body otherwise).
    std::map<std::string, std::string> replies = {
        {"perform:reply:", R"({"ok":true,"message":"done"})"},
        {"query:reply:", R"({"events":[],"appTotals":[],"destinations":[],"dnsEvents":[]})"},
    };

    bool start(const std::string& path, std::string* why) {
        ChannelListenerOptions options;
        options.path = path;
        options.peerCheck = [](int, std::uint32_t, int) { return true; };
        options.workerThreads = 2;
        options.onAccept = [this](const std::shared_ptr<ChannelConnection>& connection) {
            {
                std::lock_guard lock(mutex_);
                connections_.push_back(connection);
            }
            std::weak_ptr<ChannelConnection> weak = connection;
            return ConnectionHandlers{[this, weak](ChannelMessage message) {
                                          if (auto from = weak.lock()) handle(*from, message);
                                      },
                                      [] {}};
        };
        listener_ = ChannelListener::start(std::move(options), why);
        return listener_ != nullptr;
    }
    void stop() { listener_.reset(); }

    void push(const std::string& selector, nlohmann::json args, std::string body) {
        std::lock_guard lock(mutex_);
        for (auto& weak : connections_) {
            if (auto connection = weak.lock())
                connection->send(ChannelMessage::call(selector, std::nullopt, args, body));
        }
    }
    void closeAll() {
        std::lock_guard lock(mutex_);
        for (auto& weak : connections_) {
            if (auto connection = weak.lock()) connection->close();
        }
    }

    std::vector<std::string> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Waits (in real time) until `count` calls have arrived.
    bool waitForCalls(std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return received_.size() >= count; });
    }

  private:
    void handle(ChannelConnection& from, const ChannelMessage& message) {
        {
            std::lock_guard lock(mutex_);
            received_.push_back(message.selector);
        }
        arrived_.notify_all();
        if (!message.id || hold.count(message.selector)) return;
        if (message.selector == "register:") {
            from.send(ChannelMessage::reply(*message.id, nlohmann::json("1.0")));
        } else if (message.selector == "installBlocklist:version:text:reply:") {
            from.send(ChannelMessage::reply(*message.id, nlohmann::json(7)));
        } else {
            auto body = replies.find(message.selector);
            from.send(ChannelMessage::reply(*message.id, std::nullopt,
                                            body == replies.end() ? std::string() : body->second));
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> received_;
    std::vector<std::weak_ptr<ChannelConnection>> connections_;
    std::unique_ptr<ChannelListener> listener_;
};

}  // namespace velmora::testing
