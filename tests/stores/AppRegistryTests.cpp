/*
 * Checks when the registry calls an app new or changed, how many profiles it keeps and what
 * survives the trip through apps.json. The tests build identities with app() and observe them at
 * times counted from t0, which fixes which sighting is the older one. Observing changes the
 * profiles in memory and marks the registry dirty; flush() then queues a write, which is done when
 * the test runs the dispatcher. A second registry on the same directory shows what loading makes
 * of the file.
 */
#include <gtest/gtest.h>

#include "filter/stores/AppRegistry.hpp"
#include "model/Json.hpp"
#include "platform/base/Files.hpp"
#include "tests/stores/StoreFixture.hpp"

namespace velmora {
namespace {

AppIdentity app(std::string key, SignerKind signer, std::optional<std::string> team,
                std::optional<std::string> signingID, std::optional<std::string> cdHash = {}) {
    AppIdentity identity;
    identity.key = std::move(key);
    // Copied from the identity, not from the parameter, which has just been moved from.
    identity.displayName = identity.key;
    identity.signer = signer;
    identity.teamID = std::move(team);
    identity.signingID = std::move(signingID);
    identity.cdHash = std::move(cdHash);
    return identity;
}

struct AppRegistryTest : ::testing::Test, testing::StoreFixture {
    // The fixture is a base class, so its directory and dispatcher exist before this member is
    // made.
    std::unique_ptr<AppRegistry> registry = std::make_unique<AppRegistry>(directory, dispatcher);
    Date t0{1'800'000'000};

    std::vector<AppProfile> onDisk() {
        auto bytes = readFile(file("apps.json"));
        // A file that is not there reads as no profiles.
        return bytes ? json::decode<std::vector<AppProfile>>(*bytes) : std::vector<AppProfile>{};
    }
};

TEST_F(AppRegistryTest, NewAppThenKnownApp) {
    auto first = registry->observe(app("tool", SignerKind::adhoc, {}, "tool"), t0);
    EXPECT_TRUE(first.isNew);
    // A first sighting is new but not a change, as there is nothing to compare it with.
    EXPECT_FALSE(first.changedNow);
    EXPECT_EQ(first.profile.firstSeen, t0);
    EXPECT_TRUE(registry->dirty);
    auto again = registry->observe(app("tool", SignerKind::adhoc, {}, "tool"), t0 + 5);
    EXPECT_FALSE(again.isNew);
    EXPECT_EQ(again.profile.firstSeen, t0);
    EXPECT_EQ(again.profile.lastSeen, t0 + 5);
}

TEST_F(AppRegistryTest, CodeHashChangeWithoutTeamIsFlaggedOnceAndKeepsTheOldHash) {
    // The first hash has 24 characters, so the text below shows the cut: the twelve a's stay and
    // the b's give way to the ellipsis.
    const std::string h1 = "aaaaaaaaaaaabbbbbbbbbbbb", h2 = "cccccccccccc", h3 = "dddddddddddd";
    registry->observe(app("tool", SignerKind::adhoc, {}, "tool", h1), t0);
    auto changed = registry->observe(app("tool", SignerKind::adhoc, {}, "tool", h2), t0 + 1);
    EXPECT_TRUE(changed.changedNow);
    EXPECT_TRUE(changed.profile.identityChanged);
    EXPECT_EQ(changed.profile.previousSigner, "Code hash aaaaaaaaaaaa\u2026");
    // The profile keeps the hash it had before the change and does not take over the new one.
    EXPECT_EQ(changed.profile.identity.cdHash, h1);
    // A third hash differs from the kept one as well, but the profile is flagged already. The
    // change is not announced again, and the text still names the first hash, not the second.
    auto still = registry->observe(app("tool", SignerKind::adhoc, {}, "tool", h3), t0 + 2);
    EXPECT_FALSE(still.changedNow);
    EXPECT_EQ(still.profile.previousSigner, "Code hash aaaaaaaaaaaa\u2026");
    EXPECT_EQ(still.profile.identity.cdHash, h1);
}

TEST_F(AppRegistryTest, CodeHashChangesThatAreNotFlagged) {
    struct Case {
        AppIdentity before, after;
    };
    // Three ways for a hash to differ without a flag: the same team signed both builds, there was
    // no earlier hash to compare with, or the signer is Apple.
    const Case cases[] = {
        {app("dev", SignerKind::developerID, "TEAM1", "com.dev", "h1"),
         app("dev", SignerKind::developerID, "TEAM1", "com.dev", "h2")},
        {app("nohash", SignerKind::adhoc, {}, "nohash"),
         app("nohash", SignerKind::adhoc, {}, "nohash", "h2")},
        {app("sys", SignerKind::apple, {}, "sys", "h1"),
         app("sys", SignerKind::apple, {}, "sys", "h2")},
    };
    for (const auto& c : cases) {
        registry->observe(c.before, t0);
        auto seen = registry->observe(c.after, t0 + 1);
        EXPECT_FALSE(seen.changedNow) << c.before.key;
        EXPECT_FALSE(seen.profile.identityChanged) << c.before.key;
        // Unlike a flagged change, an accepted one replaces the stored hash, so the next
        // comparison starts from the new build.
        EXPECT_EQ(seen.profile.identity.cdHash, c.after.cdHash);
    }
}

TEST_F(AppRegistryTest, KnownSigningIdentifierUnderANewKeyIsFlagged) {
    registry->observe(app("team:com.x", SignerKind::developerID, "TEAM1", "com.x"), t0);
    // Another key with the same signing identifier com.x. The profile is new and flagged at once.
    auto impostor = registry->observe(app("path:/tmp/x", SignerKind::adhoc, {}, "com.x"), t0 + 1);
    EXPECT_TRUE(impostor.isNew);
    EXPECT_TRUE(impostor.changedNow);
    // The new key has no past of its own, so the text describes the signer of the profile that
    // already held the identifier.
    EXPECT_EQ(impostor.profile.previousSigner, "Identified developer");

    // An ad-hoc program is never indexed, so a later team program is not flagged.
    registry->observe(app("path:/a", SignerKind::adhoc, {}, "com.y"), t0);
    auto teamed =
        registry->observe(app("team:com.y", SignerKind::developerID, "TEAM2", "com.y"), t0);
    EXPECT_FALSE(teamed.changedNow);
}

TEST_F(AppRegistryTest, RelatedKeyIsDeterministic) {
    // An ad-hoc identity gets its own key back, even though nothing has been observed yet.
    EXPECT_EQ(registry->relatedKey(app("k", SignerKind::adhoc, {}, "x")), "k");
    // Without a signing identifier there is nothing to look up.
    EXPECT_EQ(registry->relatedKey(app("k", SignerKind::developerID, "T", {})), std::nullopt);
    // Two other profiles share the signing identifier; the first recorded one is the answer.
    registry->observe(app("z-first", SignerKind::developerID, "T1", "com.s"), t0);
    // The keys are chosen so that sorting them would give the other order. The answer z-first
    // therefore shows that the order of recording decides.
    registry->observe(app("a-second", SignerKind::developerID, "T2", "com.s"), t0);
    EXPECT_EQ(registry->relatedKey(app("m-new", SignerKind::developerID, "T3", "com.s")),
              "z-first");
    // An app is not related to itself: its own key is passed over and the next recorded one is the
    // answer.
    EXPECT_EQ(registry->relatedKey(app("z-first", SignerKind::developerID, "T1", "com.s")),
              "a-second");
    EXPECT_EQ(registry->relatedKey(app("q", SignerKind::developerID, "T", "com.none")),
              std::nullopt);
}

TEST_F(AppRegistryTest, TrimKeepsTheMostRecentlySeen) {
    for (int i = 0; i < 3000; ++i) {
        // Each app is seen one second after the one before, so app0 is the oldest without a tie.
        registry->observe(app("app" + std::to_string(i), SignerKind::unsigned_, {}, {}), t0 + i);
    }
    EXPECT_EQ(registry->profiles.size(), 3000u);
    // The 3001st profile is one too many, and app0 has to go.
    auto extra = registry->observe(app("late", SignerKind::unsigned_, {}, {}), t0 + 5000);
    EXPECT_TRUE(extra.isNew);
    EXPECT_EQ(registry->profiles.size(), 3000u);
    EXPECT_FALSE(registry->profiles.count("app0"));
    EXPECT_TRUE(registry->profiles.count("app1"));
    EXPECT_TRUE(registry->profiles.count("late"));
}

TEST_F(AppRegistryTest, LargeFileLoadsWholeAndTrimsOnTheNextNewApp) {
    std::vector<AppProfile> many;
    for (int i = 0; i < 3500; ++i) {
        AppProfile p;
        p.identity = app("app" + std::to_string(i), SignerKind::unsigned_, {}, {});
        p.lastSeen = t0 + i;
        many.push_back(p);
    }
    // Written past the registry, which would not let the number grow beyond 3000 by observing.
    ASSERT_TRUE(writeFileAtomically(file("apps.json"), json::encode(many)));
    AppRegistry loaded(directory, dispatcher);
    EXPECT_EQ(loaded.profiles.size(), 3500u);
    // Loading changes nothing, so an oversized file alone is no reason to write.
    EXPECT_FALSE(loaded.dirty);
    // 3500 loaded profiles and the new one make 3501, so 501 go: app0 to app500. The first one
    // kept is app501.
    loaded.observe(app("new", SignerKind::unsigned_, {}, {}), t0 + 9999);
    EXPECT_EQ(loaded.profiles.size(), 3000u);
    EXPECT_FALSE(loaded.profiles.count("app500"));
    EXPECT_TRUE(loaded.profiles.count("app501"));
}

TEST_F(AppRegistryTest, FlushWritesOnlyWhenDirtyAndRoundTrips) {
    registry->observe(app("tool", SignerKind::adhoc, {}, "tool", "h1"), t0);
    registry->flush();
    // The mark is cleared when the write is queued, before the dispatcher has run it.
    EXPECT_FALSE(registry->dirty);
    EXPECT_EQ(dispatcher.runUntilIdle(), 1u);
    registry->flush();  // nothing changed: no second write
    EXPECT_EQ(dispatcher.runUntilIdle(), 0u);
    auto stored = onDisk();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], registry->profiles.at("tool"));

    AppRegistry reloaded(directory, dispatcher);
    EXPECT_EQ(reloaded.profiles, registry->profiles);
}

TEST_F(AppRegistryTest, UndecodableFileGivesAnEmptyRegistry) {
    // Valid JSON, but the identity lacks its fields, so it does not decode as a list of profiles.
    ASSERT_TRUE(writeFileAtomically(file("apps.json"), R"([{"identity":{}}])"));
    AppRegistry loaded(directory, dispatcher);
    EXPECT_TRUE(loaded.profiles.empty());
    // Loading must not queue a write of its own accord.
    EXPECT_EQ(dispatcher.pendingJobs(), 0u);
}

}  // namespace
}  // namespace velmora
