// A writer killed at any moment leaves the old or the new file whole, and committed
// history rows survive the kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "filter/stores/AppRegistry.hpp"
#include "filter/stores/DNSBlocklists.hpp"
#include "filter/stores/EventStore.hpp"
#include "filter/stores/PolicyStore.hpp"
#include "model/Json.hpp"
#include "platform/base/Files.hpp"
#include "tests/stores/StoreFixture.hpp"

namespace velmora {
namespace {

Policy policyWithRules(int count) {
    Policy policy = Policy::defaults();
    for (int i = 0; i < count; ++i) {
        FirewallRule rule;
        // The padding takes 400 rules past 80,000 bytes. A longer write gives the kill a better
        // chance of landing in the middle of it.
        rule.note = "rule " + std::to_string(i) + std::string(200, 'x');
        policy.rules.push_back(rule);
    }
    return policy;
}

// Forks a child that runs `write(round)` for ever, lets it run for a random moment, kills
// it with SIGKILL and reaps it.
template <class Write>
void killWriterMidway(std::mt19937& random, Write write) {
    // Over this pipe the child tells the parent that round 0 is finished.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The loop has no end, so the child cannot return into the test and go on running it as a
        // second copy of the parent.
        for (int round = 0;; ++round) {
            write(round);
            if (round == 0) {
                char go = 1;
                (void)!::write(ready[1], &go, 1);
            }
        }
    }
    ::close(ready[1]);
    char go;
    // The parent has closed its own write end. If the child dies before round 0 is done, the read
    // gives 0 and the test fails instead of waiting for good.
    ASSERT_EQ(::read(ready[0], &go, 1), 1);  // at least one whole version exists
    ::close(ready[0]);
    ::usleep(std::uniform_int_distribution<int>(0, 3000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have died by the signal. An exit of its own would mean that the writer had
    // failed.
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(CrashSafety, PolicyRegistryAndIndexAreAlwaysWhole) {
    // A fixed seed gives the same row of delays in each run, though where a kill lands still
    // depends on scheduling.
    std::mt19937 random(42);
    // One directory serves all the attempts, so each child after the first starts from what a
    // killed one left behind.
    testing::StoreFixture fixture;
    const Policy small = policyWithRules(5), large = policyWithRules(400);
    // Two texts without a line in common: a mixture of both would equal neither.
    const std::string listA = "a.example\nb.example\n", listB = "c.example\n";
    for (int attempt = 0; attempt < 40; ++attempt) {
        killWriterMidway(random, [&](int round) {
            // In the child: a manual dispatcher keeps every write on this one thread.
            ManualDispatcher dispatcher;
            PolicyStore policies(fixture.directory, dispatcher, nullptr);
            // Even rounds write 5 rules and odd rounds 400, so the file shrinks and grows by
            // turns.
            policies.save(round % 2 ? large : small);
            AppRegistry registry(fixture.directory, dispatcher);
            AppIdentity identity;
            identity.key = "app" + std::to_string(round % 50);
            registry.observe(identity, Date{double(round)});
            registry.flush();
            // The queued writes are done here. They must finish within the round, because the byte
            // sent after round 0 promises that the files exist.
            dispatcher.runUntilIdle();
            DNSBlocklists lists(fixture.directory, dispatcher.clock());
            lists.install("telemetry", round, round % 2 ? listA : listB);
        });

        ManualDispatcher dispatcher;
        PolicyStore policies(fixture.directory, dispatcher, nullptr);
        // Decodes the file itself. It has to come before load() below, which may fall back to
        // other contents and would then hide a torn file.
        auto main = policies.decode(fixture.file("policy.json"));
        ASSERT_TRUE(main) << "attempt " << attempt;
        EXPECT_TRUE(main->rules.size() == 5 || main->rules.size() == 400);
        if (pathExists(fixture.file("policy.backup.json"))) {
            EXPECT_TRUE(policies.decode(fixture.file("policy.backup.json")));
        }
        auto apps = readFile(fixture.file("apps.json"));
        ASSERT_TRUE(apps);
        EXPECT_TRUE(json::tryDecode<std::vector<AppProfile>>(*apps)) << "attempt " << attempt;
        DNSBlocklists lists(fixture.directory, dispatcher.clock());
        // The list survives as exactly one entry, neither lost nor doubled by the kill.
        ASSERT_EQ(lists.installedLists().size(), 1u) << "attempt " << attempt;
        auto text = readFile(fixture.file("blocklists/telemetry.txt"));
        // Either version will do, as the kill may come before or after the swap, but it has to be
        // one of them in full.
        EXPECT_TRUE(text == listA || text == listB);
        AppRegistry registry(fixture.directory, dispatcher);
        (void)policies.load();
        // Loading cleared what the killed writer left half made.
        for (const auto& dir : {fixture.directory.path, fixture.file("blocklists")}) {
            for (const auto& name : listDirectory(dir)) {
                EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
            }
        }
    }
}

TEST(CrashSafety, CommittedHistorySurvivesAKill) {
    testing::StoreFixture fixture;
    int committed[2];
    ASSERT_EQ(::pipe(committed), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(committed[0]);
        ManualDispatcher dispatcher;
        EventStore store(fixture.directory, dispatcher);
        ConnectionRecord record;
        record.appKey = "app";
        record.startedAt = Date{dispatcher.clock().now()};
        for (int i = 0; i < 1000; ++i) store.enqueue(record);
        // Returns once the batch is committed. The byte that follows therefore tells the parent
        // that 1000 rows have to survive.
        store.flushAndWait();
        char done = 1;
        (void)!::write(committed[1], &done, 1);
        for (;;) {  // keep writing until killed
            for (int i = 0; i < 1000; ++i) store.enqueue(record);
            store.flushAndWait();
        }
    }
    ::close(committed[1]);
    char done;
    ASSERT_EQ(::read(committed[0], &done, 1), 1);
    ::usleep(2000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    auto db = SQLiteDatabase::open(fixture.file("history.sqlite"));
    ASSERT_TRUE(db);
    // SQLite checks the whole database and answers with the single row "ok" if it finds nothing
    // wrong.
    auto check = db->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check && check->step());
    EXPECT_EQ(check->columnText(0), "ok");

    ManualDispatcher dispatcher;
    EventStore reopened(fixture.directory, dispatcher);
    EXPECT_TRUE(reopened.historyIsOn());
    auto count = db->prepare("SELECT COUNT(*) FROM events");
    ASSERT_TRUE(count && count->step());
    // The batch reported over the pipe is the least that must be there. Later ones may or may not
    // have made it.
    EXPECT_GE(count->columnInt64(0), 1000);
    // 3000 rows are fine, 3400 are not: that would be a batch committed in part.
    EXPECT_EQ(count->columnInt64(0) % 1000, 0);  // whole batches only
}

}  // namespace
}  // namespace velmora
