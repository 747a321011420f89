/*
 * Calls runFwctl inside the test process against a fake extension, so output, error text and exit
 * status can be compared directly. The fixture starts a fresh extension for each test, and run()
 * aims a command line at its socket. The tests then compare what was printed with what the
 * extension's core holds or has recorded. State in that core is shared with the serving side, so
 * recorded calls are read under its mutex.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/channel/peercheck/TeamPeerCheck.hpp"
#include "tests/filter/extension/FakeXPCServerCore.hpp"
#include "tools/Fwctl.hpp"

namespace velmora {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class Fwctl : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(extension_.start("2.3", &error)) << error;
    }

    // Puts the --socket pair in front, since runFwctl looks for it only there: {"register"}
    // becomes {"--socket", path, "register"}. The check judges the extension's process as seen
    // from the client; the extension's own check is separate.
    Outcome run(std::vector<std::string> args, PeerCheck check = acceptAll) {
        args.insert(args.begin(), {"--socket", extension_.socketPath()});
        std::ostringstream out, err;
        const int status = runFwctl(args, check, out, err);
        return {status, out.str(), err.str()};
    }

    static bool acceptAll(int, std::uint32_t, int) { return true; }

    FakeExtension extension_;
};

TEST_F(Fwctl, PrintsEachReplyOnOneLine) {
    EXPECT_EQ(run({"register"}).out, "2.3\n");
    extension_.core.snapshotValue.extensionVersion = "2.3";
    EXPECT_EQ(run({"snapshot"}).out, json::encode(extension_.core.snapshotValue) + "\n");

    const Outcome refused = run({"perform", "{}"});
    // A command the extension cannot decode still gets a reply, with ok set to false, so the exit
    // status is 0: the status tells whether a reply came, not whether the command worked.
    EXPECT_EQ(refused.status, kFwctlOK);
    EXPECT_EQ(refused.out,
              json::encode(CommandResult{
                  .ok = false, .message = kUndecodableCommandMessage, .policy = std::nullopt}) +
                  "\n");
    EXPECT_EQ(run({"query", "x"}).out,
              R"({"events":[],"appTotals":[],"destinations":[],"dnsEvents":[]})"
              "\n");
}

TEST_F(Fwctl, AnswersAndInstallsLists) {
    PromptDecision decision;
    decision.promptID = *UUID::parse("55555555-5555-4555-8555-555555555555");
    const Outcome answered = run({"answer", json::encode(decision)});
    EXPECT_EQ(answered.status, kFwctlOK);
    EXPECT_EQ(answered.out, "");

    const std::string file = extension_.socketPath() + ".list";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before install-list reads it.
    std::ofstream(file) << "a.example\nb.example\n";
    const Outcome installed = run({"install-list", "ads_trackers", "7", file});
    EXPECT_EQ(installed.status, kFwctlOK);
    EXPECT_EQ(installed.out, "2\n");

    // The lock is held through the checks below, because the answers and installs are recorded by
    // the serving side.
    std::unique_lock lock(extension_.core.mutex);
    ASSERT_TRUE(
        extension_.core.signal.waitFor(lock, [&] { return !extension_.core.answers.empty(); }));
    EXPECT_EQ(extension_.core.answers[0].first, decision.promptID);
    EXPECT_EQ(std::get<2>(extension_.core.installs.at(0)), "a.example\nb.example\n");
}

TEST_F(Fwctl, WatchPrintsEveryPushUntilTheExtensionGoes) {
    Outcome watched;
    // 600 seconds is far longer than the test should take, so the watch has to end through the
    // disconnect. Pushing before a client is connected would leave nothing to print, hence the
    // wait that follows.
    std::thread watcher([&] { watched = run({"watch", "600"}); });
    while (extension_.server->connectedCount() == 0) std::this_thread::yield();

    PromptRequest request;
    request.id = *UUID::parse("66666666-6666-4666-8666-666666666666");
    extension_.server->showPrompt(request);
    extension_.server->dismissPrompt(request.id);
    extension_.server->pushDelta(LiveDelta{});
    // The pushes are on their way before the server closes the connection.
    extension_.server.reset();
    // The watcher thread writes `watched`, so it may be read only after this join.
    watcher.join();

    EXPECT_EQ(watched.status, kFwctlUnreachable);
    EXPECT_EQ(watched.out, "showPrompt: " + json::encode(request) +
                               "\n"
                               "dismissPrompt: 66666666-6666-4666-8666-666666666666\n"
                               "pushDelta: " +
                               json::encode(LiveDelta{}) + "\n");
    EXPECT_EQ(run({"watch", "0"}).status, kFwctlUnreachable) << "the extension is gone";
}

TEST_F(Fwctl, AWatchThatRunsOutEndsWithSuccess) {
    // With zero seconds the wait ends at once and finds the connection still up, which counts as a
    // finished watch.
    EXPECT_EQ(run({"watch", "0"}).status, kFwctlOK);
}

TEST_F(Fwctl, UnreachableOrRefusedExtensionsExitWithTwo) {
    const Outcome refused = run({"register"}, [](int, std::uint32_t, int) { return false; });
    EXPECT_EQ(refused.status, kFwctlUnreachable);
    EXPECT_NE(refused.err.find("peer check"), std::string::npos) << refused.err;

    extension_.refuse = true;  // the extension refuses us: it closes without replying
    EXPECT_EQ(run({"register"}).status, kFwctlUnreachable);
    // Accepting clients again leaves the check passed to run() as the sole reason for the last
    // refusal below.
    extension_.refuse = false;

    std::ostringstream out, err;
    EXPECT_EQ(runFwctl({"--socket", "/nonexistent/socket", "snapshot"}, acceptAll, out, err),
              kFwctlUnreachable);

    // This test program is not signed: the team check refuses it as a server.
    const Outcome unsigned_ = run({"register"}, teamPeerCheck());
    EXPECT_EQ(unsigned_.status, kFwctlUnreachable);
    EXPECT_EQ(unsigned_.out, "");
}

TEST_F(Fwctl, UsageErrorsExitWithOneBeforeConnecting) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {},
             {"launch"},
             {"register", "extra"},
             {"perform"},
             {"install-list", "ads_trackers", "seven", "/dev/null"},
             {"install-list", "ads_trackers", "7", "/nonexistent/file"},
             {"watch", "-1"},
             {"watch", "soon"},
         }) {
        std::ostringstream out, err;
        // An unreadable list file shares this status with a malformed command line, though it gets
        // its own message instead of the usage text.
        EXPECT_EQ(runFwctl(args, acceptAll, out, err), kFwctlUsage)
            << ::testing::PrintToString(args);
        EXPECT_FALSE(err.str().empty());
    }
}

}  // namespace
}  // namespace velmora
