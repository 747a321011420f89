#pragma once
// The owner's side of a FilterLink in tests: a manual main queue whose jobs the test pumps while
// the channel's threads work, and a record of every callback in the order it ran.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/FilterLink.hpp"
#include "platform/base/ManualDispatcher.hpp"

namespace velmora::testing {

class LinkRecorder {
  public:
    LinkRecorder() : main(dispatcher.serialQueue("net.velmoravpn.firewall.main")) {}

    FilterLinkCallbacks callbacks() {
        FilterLinkCallbacks c;
        c.onConnected = [this](const std::string& version) {
            events.push_back("connected " + version);
        };
        c.onDisconnected = [this] { events.push_back("disconnected"); };
        c.onDelta = [this](const LiveDelta& delta) {
            events.push_back("delta " + std::to_string(delta.counters.allowedToday));
        };
        c.onPrompt = [this](const PromptRequest& request) {
            events.push_back("prompt " + request.id.string());
        };
        c.onDismissPrompt = [this](const UUID& id) { events.push_back("dismiss " + id.string()); };
        return c;
    }

    // Runs the main queue's jobs until `done` holds or the (real-time) limit passes.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            dispatcher.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Runs the main queue for a short while, for what might still arrive.
    void settle(std::chrono::milliseconds period = std::chrono::milliseconds(200)) {
        pumpUntil([] { return false; }, period);
    }

    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }

    ManualDispatcher dispatcher;
    std::shared_ptr<SerialQueue> main;
    std::vector<std::string> events;
};

}  // namespace velmora::testing
