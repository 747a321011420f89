/*
 * Runs PolicyStore against files in a temporary directory, with a manual dispatcher in place of a
 * live queue. A test plants policy.json or policy.backup.json, calls load or save, then runs the
 * dispatcher until idle before it checks what was written, because writes are queued jobs. The
 * pair returned by load says where the policy came from, and the files left afterwards show what
 * was kept, replaced or set aside. Policies are told apart by a marker text in one field.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "filter/stores/PolicyStore.hpp"
#include "model/Json.hpp"
#include "platform/base/Files.hpp"
#include "platform/base/Logger.hpp"
#include "tests/stores/StoreFixture.hpp"

namespace velmora {
namespace {

// Port 0 can be built here but is dropped on load; the note shows which rules survived.
FirewallRule ruleWithPort(std::int64_t port, std::string note) {
    FirewallRule rule;
    rule.port = PortMatch::single(port);
    rule.note = std::move(note);
    return rule;
}

// Differs from the defaults in a single field, so reading that field back tells which save a file
// came from.
Policy policyNoted(const std::string& marker) {
    Policy policy = Policy::defaults();
    policy.newNetworkProfile = marker;
    return policy;
}

struct PolicyStoreTest : ::testing::Test, testing::StoreFixture {
    ScopedLogCapture log;
    // The fixture base is built before the members, so directory and dispatcher exist by now.
    // Being declared last, the store is also destroyed first, while the log capture and the
    // dispatcher are still alive.
    std::unique_ptr<PolicyStore> store = std::make_unique<PolicyStore>(directory, dispatcher);

    // A failed assertion leaves only this helper: the test is marked failed but its body goes on.
    void put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(writeFileAtomically(file(name), bytes));
    }
    // A missing file and one that does not decode both give nullopt.
    std::optional<Policy> stored(const std::string& name) {
        auto bytes = readFile(file(name));
        return bytes ? json::tryDecode<Policy>(*bytes) : std::nullopt;
    }
    // The name carries the dispatcher's clock in whole seconds: a reading of 12.9 gives
    // "policy.corrupt-12.json". It matches only while the clock is still in the second in which
    // load set the file aside.
    std::string corruptName() {
        return "policy.corrupt-" +
               std::to_string(static_cast<long long>(std::floor(dispatcher.clock().now()))) +
               ".json";
    }
};

TEST_F(PolicyStoreTest, FirstStartGivesDefaultsRunningAndWritesThem) {
    auto [policy, health] = store->load();
    EXPECT_EQ(health, ProviderHealth::running);
    EXPECT_EQ(policy, Policy::defaults());
    EXPECT_FALSE(pathExists(file("policy.json")));  // written on the queue, not at once
    dispatcher.runUntilIdle();
    EXPECT_EQ(stored("policy.json"), Policy::defaults());
    // No earlier policy.json existed, so the first write has nothing to keep as a backup.
    EXPECT_FALSE(pathExists(file("policy.backup.json")));
}

TEST_F(PolicyStoreTest, ValidFileLoadsAsRunningWithoutWriting) {
    put("policy.json", json::encode(policyNoted("home")));
    auto [policy, health] = store->load();
    EXPECT_EQ(health, ProviderHealth::running);
    EXPECT_EQ(policy.newNetworkProfile, "home");
    EXPECT_EQ(dispatcher.pendingJobs(), 0u);
    EXPECT_TRUE(log.sink().records().empty());
}

TEST_F(PolicyStoreTest, DamagedFileIsSetAsideAndReplacedByTheBackup) {
    put("policy.json", "{not json");
    std::string backup = json::encode(policyNoted("work"));
    put("policy.backup.json", backup);
    auto [policy, health] = store->load();
    dispatcher.runUntilIdle();
    EXPECT_EQ(health, ProviderHealth::recoveredFromBackup);
    EXPECT_EQ(policy.newNetworkProfile, "work");
    // The damaged bytes are kept unchanged under the new name, so they can still be examined.
    EXPECT_EQ(readFile(file(corruptName())), "{not json");
    EXPECT_EQ(stored("policy.json")->newNetworkProfile, "work");
    // Compared as raw bytes, not decoded: restoring policy.json must not rewrite the backup or put
    // the damaged text into it.
    EXPECT_EQ(readFile(file("policy.backup.json")), backup);  // left as it was
    EXPECT_TRUE(log.sink().contains(LogLevel::error, "policy.json unreadable; trying backup"));
}

TEST_F(PolicyStoreTest, MissingFileWithBackupRecoversQuietly) {
    put("policy.backup.json", json::encode(policyNoted("work")));
    auto [policy, health] = store->load();
    EXPECT_EQ(health, ProviderHealth::recoveredFromBackup);
    EXPECT_EQ(policy.newNetworkProfile, "work");
    // An absent file is not treated as damage, so load logs no error here, though the health still
    // tells that the backup was used.
    EXPECT_TRUE(log.sink().records().empty());
    dispatcher.runUntilIdle();
    EXPECT_EQ(stored("policy.json")->newNetworkProfile, "work");
}

TEST_F(PolicyStoreTest, LostPolicyIsNeverReportedAsANormalStart) {
    struct Case {
        const char* main;
        const char* backup;  // nullptr: no backup file
    };
    // Three ways to lose the policy: unparsable text without a backup, unparsable text with a
    // backup that is JSON but no policy, and well-formed JSON of a schema version that is refused.
    // A start with no files gives the same defaults but reports running.
    for (auto c : {Case{"{not json", nullptr}, Case{"{not json", "[]"},
                   Case{R"({"schemaVersion":3})", nullptr}}) {
        // Each case gets its own directory and queue, so files left by one case cannot change the
        // next.
        testing::StoreFixture fresh;
        PolicyStore s(fresh.directory, fresh.dispatcher);
        ASSERT_TRUE(writeFileAtomically(fresh.file("policy.json"), c.main));
        if (c.backup) {
            ASSERT_TRUE(writeFileAtomically(fresh.file("policy.backup.json"), c.backup));
        }
        auto [policy, health] = s.load();
        EXPECT_EQ(health, ProviderHealth::recoveredToDefaults) << c.main;
        EXPECT_EQ(policy, Policy::defaults());
        fresh.dispatcher.runUntilIdle();
        // The damaged backup stays until a save finds a good "policy.json" to back up.
        if (c.backup) {
            EXPECT_EQ(readFile(fresh.file("policy.backup.json")), c.backup);
        }
        // The queue run after load put the defaults into policy.json, so this save finds a good
        // file to back up: the backup becomes the defaults while "next" goes to policy.json.
        s.save(policyNoted("next"));
        fresh.dispatcher.runUntilIdle();
        auto backup = readFile(fresh.file("policy.backup.json"));
        ASSERT_TRUE(backup);
        EXPECT_EQ(json::tryDecode<Policy>(*backup), Policy::defaults());
    }
}

TEST_F(PolicyStoreTest, SchemaVersionsAndInvalidRules) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> schema;  // absent: damaged
    };
    // Version 1, version 2 and a missing version all come out as 2; version 3 gives no policy at
    // all.
    for (const auto& c :
         {Case{R"({"schemaVersion":3})", std::nullopt}, Case{R"({"schemaVersion":1})", 2},
          Case{"{}", 2}, Case{R"({"schemaVersion":2})", 2}}) {
        put("probe.json", c.text);
        auto policy = store->decode(file("probe.json"));
        EXPECT_EQ(policy ? std::optional(policy->schemaVersion) : std::nullopt, c.schema) << c.text;
    }
    Policy withRules = Policy::defaults();
    // Only the middle rule is invalid. Load must drop it alone and keep the order, so "last" moves
    // from index 2 to index 1 and the health stays running.
    withRules.rules = {ruleWithPort(443, "first"), ruleWithPort(0, "bad"),
                       ruleWithPort(53, "last")};
    put("policy.json", json::encode(withRules));
    auto [policy, health] = store->load();
    EXPECT_EQ(health, ProviderHealth::running);
    ASSERT_EQ(policy.rules.size(), 2u);
    EXPECT_EQ(policy.rules[0].note, "first");
    EXPECT_EQ(policy.rules[1].note, "last");
    EXPECT_EQ(dispatcher.pendingJobs(), 0u);  // not rewritten for a dropped rule
}

TEST_F(PolicyStoreTest, SavesRunInOrderAndKeepThePreviousVersionAsBackup) {
    store->save(policyNoted("one"));
    // Running the queue between the saves makes them two writes. Without it they would merge into
    // one and "one" would never reach the disk to become the backup.
    dispatcher.runUntilIdle();
    store->save(policyNoted("two"));
    dispatcher.runUntilIdle();
    EXPECT_EQ(stored("policy.json")->newNetworkProfile, "two");
    EXPECT_EQ(stored("policy.backup.json")->newNetworkProfile, "one");
}

TEST_F(PolicyStoreTest, ABurstOfSavesIsOneWriteOfTheLatestAndTellsEveryWaiter) {
    // Written first so that the burst has an earlier version on disk to back up.
    store->save(policyNoted("zero"));
    dispatcher.runUntilIdle();
    std::vector<PolicyStore::Ticket> tickets;
    for (int i = 1; i <= 50; ++i) tickets.push_back(store->save(policyNoted(std::to_string(i))));
    EXPECT_EQ(dispatcher.pendingJobs(), 1u);  // one write waits, holding only the latest
    int told = 0;
    // Even the ticket of save 1 is answered with policy "50", since saves 1 to 49 were replaced
    // before the single write ran.
    for (auto ticket : tickets) {
        store->whenWritten(ticket, [&](const std::shared_ptr<const Policy>& written) {
            EXPECT_EQ(written->newNetworkProfile, "50");  // the one written, for everyone
            ++told;
        });
    }
    EXPECT_EQ(told, 0);  // nothing is said before the policy is on disk
    dispatcher.runUntilIdle();
    EXPECT_EQ(told, 50);
    EXPECT_EQ(stored("policy.json")->newNetworkProfile, "50");
    EXPECT_EQ(stored("policy.backup.json")->newNetworkProfile, "zero");  // one write, one backup
    bool atOnce = false;
    // This ticket's write is already done, so the callback runs inside the call, with no
    // dispatcher run needed.
    store->whenWritten(tickets.back(),
                       [&](const std::shared_ptr<const Policy>&) { atOnce = true; });  // on disk
    EXPECT_TRUE(atOnce);
}

TEST_F(PolicyStoreTest, DamagedCurrentFileNeverReplacesTheBackup) {
    store->save(policyNoted("one"));
    dispatcher.runUntilIdle();
    store->save(policyNoted("two"));
    dispatcher.runUntilIdle();
    // At this point the good versions on disk were "two" and, as backup, "one". Overwriting "two"
    // leaves "one" as the only good copy, and the next save must not push the garbage over it.
    put("policy.json", "garbage");  // damaged behind the store's back
    store->save(policyNoted("three"));
    dispatcher.runUntilIdle();
    EXPECT_EQ(stored("policy.json")->newNetworkProfile, "three");
    EXPECT_EQ(stored("policy.backup.json")->newNetworkProfile, "one");
}

TEST_F(PolicyStoreTest, FailedWriteIsLogged) {
    // A file cannot take the place of a directory, so the write fails even for root, whom
    // permission bits would not stop.
    ASSERT_TRUE(createDirectories(file("policy.json/inside")));  // a directory is in the way
    store->save(policyNoted("one"));
    dispatcher.runUntilIdle();
    auto records = log.sink().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    // rfind from position 0 is a prefix test; the reason after the prefix is left open.
    EXPECT_EQ(records[0].message.rfind("policy save failed: ", 0), 0u) << records[0].message;
}

// With a refused directory the policy equals that of a first start, but the health differs, and
// save must not even queue a job.
TEST(PolicyStoreWithoutDirectory, GivesDefaultsAndWritesNothing) {
    ManualDispatcher dispatcher;
    DataDirectory refused{"/nonexistent", "refused for the test"};
    PolicyStore store(refused, dispatcher);
    auto [policy, health] = store.load();
    EXPECT_EQ(policy, Policy::defaults());
    EXPECT_EQ(health, ProviderHealth::recoveredToDefaults);
    store.save(policy);
    EXPECT_EQ(dispatcher.pendingJobs(), 0u);
}

}  // namespace
}  // namespace velmora
