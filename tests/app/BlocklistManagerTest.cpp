/*
 * Drives a BlocklistManager through whole update runs against fakes, with no network, service or
 * real clock. A run goes from the gates to the signed manifest request, then to one download and
 * one install at a time, and ends with a host refresh and the version, digests and ETag in the
 * preferences. Nothing answers by itself: a test feeds each step with http.reply and
 * link.replyInstall, in that order, and a run left unanswered blocks the next check. Time moves
 * only through the ManualDispatcher.
 */
#include <gtest/gtest.h>

#include "app/core/BlocklistManager.hpp"
#include "app/core/InMemoryPreferenceStore.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "platform/crypto/Crypto.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "support/FakeFilterLink.hpp"
#include "support/FakeHttpClient.hpp"
#include "support/GzipFile.hpp"
#include "support/ManifestSigner.hpp"

namespace velmora {
namespace {

using nlohmann::json;
using namespace testing;
namespace texts = blocklistTexts;

// Answers the manager's gate questions from plain fields that a test can change between calls.
// refresh calls done before it returns, so a run can finish inside the reply that ends its last
// list.
struct FakeHost final : BlocklistHost {
    bool dnsFilteringWanted() const override { return wanted; }
    bool connected() const override { return isConnected; }
    std::vector<DNSListInfo> installedLists() const override { return lists; }
    void refresh(std::function<void()> done) override {
        ++refreshes;
        done();
    }
    // Replaces the whole set instead of adding to it, so passing two ids after three stands for a
    // list the service has lost.
    void install(std::initializer_list<const char*> ids) {
        lists.clear();
        for (const char* id : ids) lists.push_back({id, 1, 10, {}});
    }
    bool wanted = true;
    bool isConnected = true;
    std::vector<DNSListInfo> lists;
    int refreshes = 0;
};

// One gzip list as the portal serves it.
struct ServedList {
    // The member order matters: file is computed from text and digest from file, so {id, text} is
    // enough to build a consistent list. A copy keeps the values already computed, so changing its
    // file afterwards leaves the old digest in place, which the tampering test uses.
    std::string id;
    std::string text;
    std::string file = gzipText(text);
    std::string digest = toHex(sha256(file));
    std::string url = "https://lists.velmora.test/" + id + ".gz";
};

// The manager holds pointers to the fakes through config. It is declared after them, so it is
// destroyed first and never outlives what it points to.
class BlocklistManagerTest : public ::testing::Test {
  protected:
    // Some tests call this again by hand to get a new manager over the current preferences. That
    // drops what the old manager held in memory, such as its last error, but leaves the host and
    // the preferences as they are.
    void SetUp() override {
        link.connect();
        config.mainQueue = mainQueue.get();
        config.clock = &dispatcher.clock();
        config.host = &host;
        config.link = &link;
        config.http = &http;
        config.preferences = &preferences;
        config.portal = signer.settings();
        config.userAgent = "VelmoraVPNFirewall/1.0 (Linux 6.1)";
        manager = std::make_unique<BlocklistManager>(config);
        manager->setOnChange([this] { ++changes; });
    }

    BlocklistManagerConfig config;

    // Signs exactly the digests the lists carry, so a ServedList whose file and digest disagree
    // gives a valid manifest that its download can't satisfy.
    std::string manifest(std::int64_t version, const std::vector<ServedList>& lists) {
        json elements = json::array();
        for (const auto& list : lists) elements.push_back(listElement(list.id, list.url, list.digest));
        return signer.sign(manifestPayload(version, elements));
    }
    bool finished = false;
    // Clears the flag first, so finished tells whether this call's callback has run. A call that a
    // gate turns away sets it before check returns, while a real run sets it only after its last
    // answer.
    void check(bool force = false) {
        finished = false;
        manager->check(force, [this] { finished = true; });
    }
    // Serves each list the manager asks for, and lets the service accept it with `count`.
    void serveLists(const std::vector<ServedList>& lists, std::int64_t count = 5) {
        // Answering one list can bring the request for the next, so this loops until nothing is
        // pending instead of walking the given lists. A failed ASSERT leaves only this helper, not
        // the calling test.
        while (!http.calls.empty()) {
            const auto& url = http.calls.front().request.url;
            auto it = std::find_if(lists.begin(), lists.end(), [&](auto& l) { return l.url == url; });
            ASSERT_NE(it, lists.end()) << url;
            http.reply(200, it->file);
            // A refused file never reaches the link, so there may be no install to answer.
            if (!link.installs.empty()) link.replyInstall(count);
        }
    }

    ManualDispatcher dispatcher;
    // Built from dispatcher, which therefore has to be declared above it.
    std::shared_ptr<SerialQueue> mainQueue = dispatcher.serialQueue("main");
    FakeHost host;
    FakeFilterLink link;
    FakeHttpClient http;
    InMemoryPreferenceStore preferences;
    ManifestSigner signer;
    std::unique_ptr<BlocklistManager> manager;
    int changes = 0;

    ServedList ads{"ads_trackers", "ads.example\n"};
    ServedList malware{"malware_phishing", "bad.example\nworse.example\n"};
    ServedList telemetry{"telemetry", "stats.example\n"};
};

// Even a forced check respects the gates. A call that is turned away still runs its callback, but
// makes no request and reports no change.
TEST_F(BlocklistManagerTest, GatesEndTheCallSilently) {
    host.wanted = false;
    check(true);
    EXPECT_TRUE(finished);
    host.wanted = true;
    host.isConnected = false;
    check(true);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(http.calls.empty());
    EXPECT_EQ(changes, 0);

    host.isConnected = true;
    check();
    EXPECT_TRUE(manager->updating());
    check(true);  // a second call while one runs
    EXPECT_TRUE(finished);
    EXPECT_EQ(http.calls.size(), 1u);
}

// A recorded check holds for kFreshFor seconds, and here one second of that is left. Force
// overrides it, and so does a missing list, since waiting would leave that list out until the
// period ended.
TEST_F(BlocklistManagerTest, FreshnessSkipsOnlyWithAllThreeListsInstalled) {
    manager->recordCheck();
    dispatcher.advance(BlocklistManager::kFreshFor - 1);
    host.install({"ads_trackers", "malware_phishing", "telemetry"});
    check();
    EXPECT_TRUE(http.calls.empty());
    check(true);
    EXPECT_EQ(http.calls.size(), 1u) << "forced";
    // Ends the forced run. Without an answer the next check would be turned away as a second call,
    // and the count below would prove nothing.
    http.reply(304);
    host.install({"ads_trackers", "malware_phishing"});
    check();
    EXPECT_EQ(http.calls.size(), 1u) << "two lists: runs";
}

TEST_F(BlocklistManagerTest, ACheckRecordedInTheFutureIsStale) {
    // The clock was set back after the last check: waiting for it to catch up would stop
    // updates for as long as it was wrong.
    preferences.set(prefkeys::dnsLastCheck, dispatcher.clock().now() + 3600.0);
    // Built again so that the manager starts out with the stored future date.
    manager = std::make_unique<BlocklistManager>(config);
    host.install({"ads_trackers", "malware_phishing", "telemetry"});
    check();
    EXPECT_EQ(http.calls.size(), 1u);
}

// The ETag goes out only when all three lists are installed. Otherwise a 304 would end the run
// before the missing list could be downloaded.
TEST_F(BlocklistManagerTest, TheManifestRequest) {
    preferences.set(prefkeys::dnsETag, std::string("\"v7\""));
    check();
    ASSERT_EQ(http.calls.size(), 1u);
    const auto& call = http.calls.front();
    EXPECT_EQ(call.request.url, "https://portal.velmora.test/api/firewall/v1/dns/manifest");
    EXPECT_EQ(call.request.timeoutSeconds, 30);
    EXPECT_EQ(call.header("User-Agent"), "VelmoraVPNFirewall/1.0 (Linux 6.1)");
    EXPECT_EQ(call.header("If-None-Match"), std::nullopt) << "not all three lists installed";
    http.reply(304);

    host.install({"ads_trackers", "malware_phishing", "telemetry"});
    check(true);
    EXPECT_EQ(http.calls.front().header("If-None-Match"), "\"v7\"");
}

// Covers the answers that end a run before any download. Each case starts at version 5 with an
// error text left by a 500, so it shows whether the answer keeps, replaces or clears that text,
// and whether it counts as a completed check.
TEST_F(BlocklistManagerTest, EarlyOutcomes) {
    struct Case {
        const char* what;
        std::optional<HttpResponse> answer;
        std::vector<const char*> installed;
        std::optional<std::string> error;
        bool recorded;
    };
    // Version 4 is below the stored 5, so this manifest is refused although its signature is good.
    const std::string older = manifest(4, {ads});
    const Case cases[] = {
        {"transport failure", std::nullopt, {}, texts::unreachable, false},
        {"304 keeps the earlier text", HttpResponse{304, {}, {}}, {}, "Blocklist update failed (500).", true},
        {"503 with nothing installed", HttpResponse{503, {}, {}}, {}, texts::preparing, true},
        {"503 with lists installed", HttpResponse{503, {}, {}}, {"telemetry"}, std::nullopt, true},
        {"404", HttpResponse{404, {}, {}}, {}, texts::notPublished, false},
        {"500", HttpResponse{500, {}, {}}, {}, "Blocklist update failed (500).", false},
        {"unsigned body", HttpResponse{200, {}, "not a token"}, {}, texts::notVerified, false},
        {"older version", HttpResponse{200, {}, older}, {}, texts::older, false},
    };
    for (const Case& c : cases) {
        preferences = InMemoryPreferenceStore();
        // A new manager forgets the last error and last check of the case before.
        SetUp();
        preferences.set(prefkeys::dnsVersion, std::int64_t{5});
        manager->check(true);
        // A previous run's text, as on the DNS screen.
        http.reply(500);
        manager->check(true);
        ASSERT_EQ(http.calls.size(), 1u) << c.what;
        // Set after the request went out: a 503 is judged by the lists installed when the answer
        // arrives. With none the user is told the lists are being prepared, with one the old text
        // is cleared.
        host.lists.clear();
        for (const char* id : c.installed) host.lists.push_back({id, 1, 1, {}});
        http.reply(c.answer);
        EXPECT_FALSE(manager->updating()) << c.what;
        EXPECT_EQ(manager->lastError(), c.error) << c.what;
        EXPECT_EQ(manager->lastCheck().has_value(), c.recorded) << c.what;
        EXPECT_EQ(preferences.intValue(prefkeys::dnsVersion), 5) << c.what;
        EXPECT_FALSE(preferences.contains(prefkeys::dnsETag)) << c.what;
        EXPECT_TRUE(link.installs.empty()) << c.what;
    }
}

// Follows three lists through one run, then runs the same manifest twice more to show what decides
// whether a list is downloaded again.
TEST_F(BlocklistManagerTest, ACompleteRunInstallsEveryChangedListAndRecordsIt) {
    const std::string token = manifest(3, {ads, malware, telemetry});
    check();
    http.reply(200, token, {{"etag", "\"m3\""}});
    ASSERT_EQ(http.calls.size(), 1u);
    EXPECT_EQ(http.calls.front().request.url, ads.url);
    EXPECT_EQ(http.calls.front().request.timeoutSeconds, 180);
    EXPECT_EQ(http.calls.front().header("If-None-Match"), std::nullopt);
    http.reply(200, ads.file);
    ASSERT_EQ(link.installs.size(), 1u);
    EXPECT_EQ(link.installs.front().listID, "ads_trackers");
    EXPECT_EQ(link.installs.front().version, 3);
    EXPECT_EQ(link.installs.front().text, ads.text);
    EXPECT_TRUE(http.calls.empty()) << "one list at a time";
    link.replyInstall(1);
    serveLists({malware, telemetry});

    EXPECT_TRUE(finished);
    EXPECT_FALSE(manager->updating());
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(manager->lastError(), std::nullopt);
    EXPECT_TRUE(manager->lastCheck());
    EXPECT_EQ(preferences.intValue(prefkeys::dnsVersion), 3);
    EXPECT_EQ(preferences.stringValue(prefkeys::dnsETag), "\"m3\"");
    // This stored digest is what later runs compare with the manifest to skip an unchanged list.
    EXPECT_EQ(preferences.stringValue(dnsDigestKey("telemetry")), telemetry.digest);

    // Everything current and installed: nothing is downloaded, the run still completes.
    host.install({"ads_trackers", "malware_phishing", "telemetry"});
    check(true);
    // The manifest's version 3 equals the stored one and is accepted, as only a lower version is
    // refused.
    http.reply(200, token);
    EXPECT_TRUE(http.calls.empty());
    EXPECT_TRUE(finished);
    EXPECT_EQ(host.refreshes, 2);

    // A list the service no longer reports is downloaded again although its digest matches.
    host.install({"ads_trackers", "telemetry"});
    check(true);
    http.reply(200, token);
    ASSERT_EQ(http.calls.size(), 1u);
    EXPECT_EQ(http.calls.front().request.url, malware.url);
}

// Each list fails at a different step: ads at the install, malware at the checksum, telemetry at
// unpacking. The run goes on after each, and a later error text replaces the earlier one.
TEST_F(BlocklistManagerTest, AFailedListIsSkippedAndTheOthersStillInstall) {
    ServedList tampered = malware;
    tampered.file = gzipText("other.example\n");
    ServedList notGzip = telemetry;
    notGzip.file = telemetry.text;
    // Computed again from the plain text, so the file passes the checksum and fails only when it
    // is unpacked.
    notGzip.digest = toHex(sha256(notGzip.file));
    const std::string token = manifest(2, {ads, tampered, notGzip});
    check();
    http.reply(200, token, {{"etag", "\"m2\""}});
    http.reply(200, ads.file);
    link.replyInstall(0);  // refused: no text, no digest
    EXPECT_EQ(manager->lastError(), std::nullopt);
    http.reply(200, tampered.file);  // the manifest's digest is of the true file
    EXPECT_EQ(manager->lastError(), texts::checksumMismatch("malware_phishing"));
    EXPECT_EQ(manager->lastError(),
              "The Malware and phishing list didn't match its checksum and was skipped.");
    http.reply(200, notGzip.file);
    EXPECT_EQ(manager->lastError(), "The Telemetry list couldn't be unpacked and was skipped.");
    EXPECT_TRUE(link.installs.empty());
    EXPECT_TRUE(finished);
    EXPECT_EQ(preferences.intValue(prefkeys::dnsVersion), 2) << "stored whatever failed";
    // With the ETag stored, a later run could be answered 304 and the failed lists would not be
    // tried again.
    EXPECT_FALSE(preferences.contains(prefkeys::dnsETag)) << "not after a failed list";
    EXPECT_FALSE(preferences.contains(dnsDigestKey("ads_trackers")));
}

// A failed download leaves no error text, unlike a bad checksum. It stores no digest or ETag
// either, so the same manifest at the same version leads to the same downloads next time.
TEST_F(BlocklistManagerTest, DownloadFailuresAreSilentAndTheNextRunRetries) {
    const std::string token = manifest(1, {ads, telemetry});
    check();
    http.reply(200, token);
    http.reply(std::nullopt);  // transport failure
    http.reply(404);
    EXPECT_TRUE(finished);
    EXPECT_EQ(manager->lastError(), std::nullopt);
    EXPECT_FALSE(preferences.contains(prefkeys::dnsETag));
    check(true);
    http.reply(200, token);
    EXPECT_EQ(http.calls.size(), 1u) << "downloaded again";
}

TEST_F(BlocklistManagerTest, NoticesAddressAndTheTimer) {
    EXPECT_EQ(BlocklistManager::noticesURL(preferences, signer.settings()),
              "https://portal.velmora.test/api/firewall/v1/dns/notices.txt");
    preferences.set(prefkeys::dnsNotices, std::string("not an address"));
    EXPECT_EQ(BlocklistManager::noticesURL(preferences, signer.settings()),
              "https://portal.velmora.test/api/firewall/v1/dns/notices.txt");

    // A manifest without lists completes with no downloads, which is enough to store its notices
    // address.
    json payload = manifestPayload(1, json::array());
    payload["notices_url"] = "https://velmora.test/credits.txt";
    check();
    http.reply(200, signer.sign(payload));
    EXPECT_EQ(BlocklistManager::noticesURL(preferences, signer.settings()),
              "https://velmora.test/credits.txt");

    // The run above has just finished, but no lists are installed, so freshness doesn't hold back
    // the first check.
    manager->start();
    dispatcher.runUntilIdle();
    EXPECT_EQ(http.calls.size(), 1u) << "the immediate check";
    http.reply(304);
    host.install({"ads_trackers", "malware_phishing", "telemetry"});
    dispatcher.advance(BlocklistManager::kCheckInterval);
    EXPECT_TRUE(http.calls.empty()) << "fresh within 20 hours";
    // Four intervals make 24 hours, so the timer fires every six. The ticks at 6, 12 and 18 hours
    // fall within the 20 fresh hours counted from the 304, and the one at 24 is the first to make
    // a request.
    dispatcher.advance(BlocklistManager::kCheckInterval * 3);
    EXPECT_EQ(http.calls.size(), 1u) << "24 hours on";
}

// SetUp has already built one manager before the date is stored, so it is called again to build
// one that finds it.
TEST_F(BlocklistManagerTest, StoredLastCheckIsReadAtCreation) {
    preferences.set(prefkeys::dnsLastCheck, 1'700'000'000.0);
    SetUp();
    EXPECT_EQ(manager->lastCheck(), Date{1'700'000'000.0});
}

}  // namespace
}  // namespace velmora
