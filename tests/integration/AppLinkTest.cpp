// The app's channel link against the built VelmoraFilter (in-memory flow source) over its real
// socket: registering, a snapshot, a command, a query, a blocklist, the service killed with
// calls waiting, and connecting again to a restarted service.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ServiceFixture.hpp"
#include "app/core/XPCClient.hpp"
#include "support/LinkRecorder.hpp"

namespace velmora::testing {
namespace {

// True once every thread of the process has stopped (a stop signal reaches a running thread a
// moment after kill() returns).
bool waitUntilStopped(pid_t pid) {
    // Linux lists each thread of a process as a directory here, with its own stat file.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // 2000 rounds with a 5 ms sleep give the process at least 10 seconds to stop.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        bool all = true;
        // With an error code the iterator does not throw; a folder that cannot be read simply
        // yields no entries. all would then still be true, which is why error is tested as well
        // before returning true.
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream in(task.path() / "stat");
            std::string stat((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            // The thread name stands in parentheses and may itself contain spaces or a closing
            // one, so the last one is searched for. In "42 (a b) T 1" it is at index 7 and the
            // state letter at index 9, two further on. A thread that ended meanwhile gives an
            // empty text and counts as not stopped, so the loop tries again.
            auto close = stat.rfind(')');
            if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T')
                all = false;
        }
        if (all && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Pairs a running service with one link whose callbacks go to the recorder. Replies arrive only
// while the recorder is pumped, so each test sends a call, pumps until its reply is there, and
// then checks it.
class AppLinkTest : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        client_ = std::make_unique<XPCClient>(rec_.main);
        client_->setCallbacks(rec_.callbacks());
    }
    void TearDown() override {
        // The link goes first, while the service is still up, and the recorder it calls back into
        // outlives both.
        client_.reset();
        ServiceFixture::TearDown();
    }
    // The recorder's count runs over the whole test, so times is the total of connections so far:
    // 1 for the first, 2 after a reconnect.
    void connect(int times = 1) {
        client_->connect();
        ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.count("connected 1.0") == times; }))
            << filter_->log();
    }

    LinkRecorder rec_;
    std::unique_ptr<XPCClient> client_;
};

TEST_F(AppLinkTest, RegisterSnapshotCommandQueryAndBlocklistAreAnswered) {
    // The link is built without a socket path and falls back to the default one, so the two must
    // agree or connect() would reach some other place.
    EXPECT_EQ(defaultServiceSocketPath(), filter_->socketPath());
    connect();
    EXPECT_TRUE(client_->isConnected());

    std::optional<FilterSnapshot> snapshot;
    bool snapshotDone = false;
    client_->fetchSnapshot(
        [&](std::optional<FilterSnapshot> s) { snapshot = s, snapshotDone = true; });
    ASSERT_TRUE(rec_.pumpUntil([&] { return snapshotDone; }));
    ASSERT_TRUE(snapshot);
    // rfind with start 0 can only match at the beginning, so this asks whether the version starts
    // with "1.0".
    EXPECT_EQ(snapshot->extensionVersion.rfind("1.0", 0), 0u) << snapshot->extensionVersion;

    // Starting from the service's own settings changes a single field and leaves the rest as it
    // was.
    FirewallSettings settings = snapshot->policy.settings;
    settings.historyRetentionDays = 30;
    FilterCommand command;
    command.value = FilterCommand::SetSettings{settings};
    std::optional<CommandResult> result;
    client_->perform(command, [&](CommandResult r) { result = r; });
    ASSERT_TRUE(rec_.pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->ok) << result->message.value_or("");
    ASSERT_TRUE(result->policy);
    EXPECT_EQ(result->policy->settings.historyRetentionDays, 30);

    std::optional<HistoryResult> history;
    client_->query(HistoryQuery{}, [&](HistoryResult r) { history = r; });
    ASSERT_TRUE(rec_.pumpUntil([&] { return history.has_value(); }));
    EXPECT_TRUE(history->events.empty());

    std::optional<std::int64_t> count;
    client_->installBlocklist("ads_trackers", 3, "a.example\nb.example\na.example\n",
                              [&](std::int64_t n) { count = n; });
    ASSERT_TRUE(rec_.pumpUntil([&] { return count.has_value(); }));
    // Three lines with one name repeated leave two entries.
    EXPECT_EQ(count, 2);
    // The service's next live delta carries the installed list.
    EXPECT_TRUE(rec_.pumpUntil([&] { return rec_.events.size() > 1; }));
    EXPECT_EQ(rec_.count("disconnected"), 0);
}

TEST_F(AppLinkTest, TheServiceKilledWithCallsWaitingGivesEachItsFallbackOnceAndOneDisconnect) {
    connect();
    // Stopped, the service reads nothing: every call below is still waiting when it dies.
    ASSERT_EQ(::kill(filter_->pid(), SIGSTOP), 0);
    // kill() returns before every thread has halted, and a thread still running could answer one
    // of the calls below.
    ASSERT_TRUE(waitUntilStopped(filter_->pid()));
    std::vector<std::string> completions;
    // Five rounds of four kinds of call leave 20 calls waiting, mixed so that one kind cannot hide
    // behind another.
    for (int i = 0; i < 5; ++i) {
        client_->fetchSnapshot([&](std::optional<FilterSnapshot> s) {
            completions.push_back(s ? "snapshot" : "no snapshot");
        });
        client_->perform(FilterCommand{}, [&](CommandResult r) {
            completions.push_back(r.ok ? "ok" : r.message.value_or(""));
        });
        client_->query(HistoryQuery{}, [&](HistoryResult) { completions.push_back("history"); });
        client_->installBlocklist("telemetry", 1, "t.example\n", [&](std::int64_t n) {
            completions.push_back("count " + std::to_string(n));
        });
    }
    rec_.settle();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(completions.empty()) << completions.front();
    // SIGKILL ends a stopped process too; it needs no SIGCONT first.
    ASSERT_EQ(::kill(filter_->pid(), SIGKILL), 0);
    filter_->wait();
    ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.count("disconnected") == 1; }));
    // Pumps on after the disconnect, so that a second completion or a second disconnect would show
    // up in the counts below.
    rec_.settle();
    std::string all;
    for (const auto& c : completions) all += c + "; ";
    // Exactly 20 rules out both lost and doubled replies; the four counts of 5 that follow show
    // that each kind got its own fallback.
    ASSERT_EQ(completions.size(), 20u) << all;
    EXPECT_EQ(std::count(completions.begin(), completions.end(), "no snapshot"), 5);
    EXPECT_EQ(std::count(completions.begin(), completions.end(),
                         "The firewall extension isn't reachable right now."),
              5);
    EXPECT_EQ(std::count(completions.begin(), completions.end(), "history"), 5);
    EXPECT_EQ(std::count(completions.begin(), completions.end(), "count 0"), 5);
    EXPECT_EQ(rec_.count("disconnected"), 1);
    EXPECT_FALSE(client_->isConnected());

    // While the service is down a connect ends in one more disconnect; once it is back the
    // link registers again.
    client_->connect();
    // The count is a running total: one from the kill, one from this failed attempt.
    ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.count("disconnected") == 2; }));
    startFilter();
    connect(2);
    std::optional<FilterSnapshot> snapshot;
    bool done = false;
    client_->fetchSnapshot([&](std::optional<FilterSnapshot> s) { snapshot = s, done = true; });
    ASSERT_TRUE(rec_.pumpUntil([&] { return done; }));
    EXPECT_TRUE(snapshot);
}

}  // namespace
}  // namespace velmora::testing
