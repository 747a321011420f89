#pragma once
// A firewall core for the control-channel server's tests: canned answers, and a record of
// every call that other threads can wait on.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "filter/extension/ExtensionXPCServer.hpp"
#include "filter/extension/XPCServerCore.hpp"
#include "model/Json.hpp"
#include "platform/base/BundleInfo.hpp"

namespace velmora {

using namespace std::chrono_literals;
// Only a guard against a hang: every wait ends as soon as its condition holds.
inline constexpr auto kGuard = 20s;

// Waits for a condition that other threads make true, without sleeping.
class Signal {
  public:
    void notify() { changed_.notify_all(); }
    template <class Pred>
    bool waitFor(std::unique_lock<std::mutex>& lock, Pred pred) {
        return changed_.wait_for(lock, kGuard, pred);
    }

  private:
    std::condition_variable changed_;
};

class FakeXPCServerCore : public XPCServerCore {
  public:
    FilterSnapshot snapshot() override {
        std::lock_guard lock(mutex);
        return snapshotValue;
    }
    CommandResult perform(const FilterCommand& command) override {
        if (blockPerform) blockPerform();
        std::lock_guard lock(mutex);
        performed.push_back(json::encode(command));
        return CommandResult{.ok = true, .message = "done", .policy = std::nullopt};
    }
    void queryHistory(const HistoryQuery& query, std::function<void(HistoryResult)> done) override {
        // The history store answers on a thread of its own.
        std::thread([this, query, done = std::move(done)] {
            HistoryResult result;
            result.events.resize(query.limit > 0 ? 1 : 0);
            {
                std::lock_guard lock(mutex);
                ++queries;
            }
            done(result);
        }).detach();
    }
    void answerPrompt(const UUID& promptID, const PromptDecision& decision) override {
        std::lock_guard lock(mutex);
        answers.emplace_back(promptID, decision);
        signal.notify();
    }
    std::int64_t installBlocklist(const std::string& listID, std::int64_t version,
                                  std::string_view text) override {
        std::lock_guard lock(mutex);
        installs.emplace_back(listID, version, std::string(text));
        return listID == "ads_trackers" ? 2 : 0;
    }
    std::vector<PromptRequest> pendingPromptRequests() override {
        std::lock_guard lock(mutex);
        return pending;
    }
    void clientDisconnected() override {
        std::lock_guard lock(mutex);
        ++disconnects;
        signal.notify();
    }

    std::mutex mutex;
    Signal signal;
    FilterSnapshot snapshotValue;
    std::vector<PromptRequest> pending;
    std::vector<std::string> performed;
    std::vector<std::pair<UUID, PromptDecision>> answers;
    std::vector<std::tuple<std::string, std::int64_t, std::string>> installs;
    int queries = 0;
    int disconnects = 0;
    std::function<void()> blockPerform;
};

// Runs each job on a thread of its own, as the global utility queue would.
class ThreadQueue : public Queue {
  public:
    const std::string& label() const override { return label_; }
    void async(Job job) override { std::thread(std::move(job)).detach(); }
    void asyncAfter(double, Job job) override { async(std::move(job)); }
    std::unique_ptr<Timer> timer(double, double, Job) override { return nullptr; }
    bool isCurrent() const override { return false; }

  private:
    std::string label_ = "utility";
};

// The control-channel server over the fake core, on a socket in a fresh temporary directory.
// Peers pass the check unless `refuse` is set or `check` (when given) fails them.
class FakeExtension {
  public:
    FakeExtension() {
        char pattern[] = "/tmp/velmora-xpc-XXXXXX";
        if (::mkdtemp(pattern)) dir_ = pattern;
    }
    ~FakeExtension() {
        server.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // (Re)starts the server with the given short version.
    bool start(std::string version, std::string* error) {
        server.reset();
        XPCServerConfig config;
        config.socketPath = socketPath();
        config.shortVersion = std::move(version);
        config.peerCheck = [this](int pid, std::uint32_t uid, int pidfd) {
            return !refuse.load() && (!check || check(pid, uid, pidfd));
        };
        config.utilityQueue = &utility;
        server = std::make_unique<ExtensionXPCServer>(config);
        return server->start([this]() -> XPCServerCore& { return core; }, error);
    }

    std::string socketPath() const { return dir_ + "/" + std::string(kDefaultMachServiceName); }

    FakeXPCServerCore core;
    ThreadQueue utility;
    std::atomic<bool> refuse{false};
    PeerCheck check;  // set before start()
    std::unique_ptr<ExtensionXPCServer> server;

  private:
    std::string dir_;
};

}  // namespace velmora
