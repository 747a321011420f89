// The blocklist updater against a local HTTPS portal with a certificate and a signing key made
// at run time: every outcome of a run, over the real QNetworkAccessManager client.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/core/BlocklistManager.hpp"
#include "app/core/InMemoryPreferenceStore.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/quick/NetworkHttpClient.hpp"
#include "platform/crypto/Crypto.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "support/FakeFilterLink.hpp"
#include "support/GzipFile.hpp"
#include "support/ManifestSigner.hpp"
#include "support/TestPortal.hpp"

namespace velmora {
namespace {

using nlohmann::json;
using namespace testing;
namespace texts = blocklistTexts;

// Runs the blocklist updater against a local HTTPS portal and plays the firewall service by hand.
// A test puts a manifest and list files on the portal, often through publish(), then calls run(),
// which forces a check and answers the installs it leads to. What counts afterwards is the error
// text, the stored version and entity tag, the ids that reached the service and the requests the
// portal saw. Host answers that filtering is wanted and the link connected, so neither holds a
// check back.
struct Host final : BlocklistHost {
    bool dnsFilteringWanted() const override { return true; }
    bool connected() const override { return true; }
    std::vector<DNSListInfo> installedLists() const override { return lists; }
    void refresh(std::function<void()> done) override { done(); }
    std::vector<DNSListInfo> lists;
};

// Counts line ends, so "a.example\nb.example\n" gives 2 and a last line without one would not
// count.
std::int64_t lineCount(const std::string& text) {
    return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

class BlocklistDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link.connect();
        // The portal's certificate is made at run time and no system store knows it, so the TLS
        // handshake would fail without this.
        http.setExtraTrust({portal.certificate()});
        BlocklistManagerConfig config;
        config.mainQueue = mainQueue.get();
        config.clock = &clock;
        config.host = &host;
        config.link = &link;
        config.http = &http;
        config.preferences = &preferences;
        config.portal = signer.settings(portal.host(), "localhost");
        config.userAgent = "VelmoraVPNFirewall/1.0 (Linux 6.1)";
        manager = std::make_unique<BlocklistManager>(config);
    }

    // Serves a manifest naming the lists (path → inflated text), each as gzip.
    void publish(std::int64_t version, const std::vector<std::pair<std::string, std::string>>& lists,
                 json extra = json::object()) {
        json elements = json::array();
        for (const auto& [id, text] : lists) {
            const std::string file = gzipText(text);
            const std::string path = "/lists/" + id + ".gz";
            portal.set(path, {200, file, {}});
            // The checksum covers the gzip file as served, not the text inside it.
            elements.push_back(listElement(id, portal.url(path), toHex(sha256(file))));
        }
        json payload = manifestPayload(version, elements);
        // Fields in `extra` replace those of the same name. This comes before signing, so a
        // changed manifest still carries a valid signature and fails only for the changed field.
        payload.update(extra);
        // The quotes belong to the entity tag: version 4 is served as "v4" with its quotes, and is
        // stored that way.
        portal.set(kManifestPath, {200, signer.sign(payload), {{"ETag", "\"v" + std::to_string(version) + "\""}}});
    }

    // Runs one forced check to its end; the service side counts the lines of each list.
    void run() {
        bool done = false;
        manager->check(true, [&] { done = true; });
        QElapsedTimer timer;
        timer.start();
        // Real sockets are at work, so the limit is 30 seconds of real time; it keeps a run that
        // never calls back from hanging the test.
        while (!done && timer.elapsed() < 30000) {
            // The network client needs Qt's event loop to make progress, so it is turned here in
            // slices of up to 50 ms, with installs answered in between.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            while (!link.installs.empty()) {
                // Noted before the reply, which takes the install off the queue and so lets this
                // loop end.
                installed.push_back(link.installs.front().listID);
                link.replyInstall(lineCount(link.installs.front().text));
            }
        }
        ASSERT_TRUE(done) << "the run did not end";
    }

    static constexpr const char* kManifestPath = "/api/firewall/v1/dns/manifest";
    TestPortal portal;
    ManifestSigner signer;
    ManualDispatcher dispatcher;
    std::shared_ptr<SerialQueue> mainQueue = dispatcher.serialQueue("main");
    SystemClock clock;
    Host host;
    FakeFilterLink link;
    NetworkHttpClient http;
    InMemoryPreferenceStore preferences;
    // Declared after the objects its config points to, so it is destroyed before them.
    std::unique_ptr<BlocklistManager> manager;
    // Grows over the runs of one test and is not cleared between them.
    std::vector<std::string> installed;
};

TEST_F(BlocklistDownloadTest, ASignedManifestInstallsItsListsWithTheCountsTheServiceReports) {
    publish(4, {{"ads_trackers", "a.example\nb.example\n"}, {"telemetry", "t.example\n"}});
    run();
    EXPECT_EQ(installed, (std::vector<std::string>{"ads_trackers", "telemetry"}));
    EXPECT_EQ(manager->lastError(), std::nullopt);
    EXPECT_EQ(preferences.intValue(prefkeys::dnsVersion), 4);
    EXPECT_EQ(preferences.stringValue(prefkeys::dnsETag), "\"v4\"");
    // The manifest and two lists make three requests; this must hold before the entries below are
    // read by index.
    ASSERT_GE(portal.requests().size(), 3u);
    EXPECT_EQ(portal.requests()[0].path, kManifestPath);
    EXPECT_EQ(portal.requests()[0].headers.at("user-agent"), "VelmoraVPNFirewall/1.0 (Linux 6.1)");
    // The request after the manifest must carry the configured user agent as well.
    EXPECT_EQ(portal.requests()[1].headers.at("user-agent"), "VelmoraVPNFirewall/1.0 (Linux 6.1)");
}

TEST_F(BlocklistDownloadTest, NotModifiedOffersTheEntityTagOnlyWithAllListsInstalled) {
    preferences.set(prefkeys::dnsETag, std::string("\"v9\""));
    // The stored tag is offered only when no list is missing, so the three ids that these tests
    // use are reported as installed.
    for (const char* id : {"ads_trackers", "malware_phishing", "telemetry"}) host.lists.push_back({id, 9, 1, {}});
    portal.set(kManifestPath, {304, "", {}});
    run();
    EXPECT_EQ(portal.requests().at(0).headers.at("if-none-match"), "\"v9\"");
    // A 304 brings no manifest, yet it counts as a completed check, with nothing to install.
    EXPECT_TRUE(manager->lastCheck());
    EXPECT_TRUE(installed.empty());
}

// Outcomes that end a run before any list is fetched. They differ in the error text left behind,
// and none may store a version or install a list.
TEST_F(BlocklistDownloadTest, EveryEarlyOutcome) {
    struct Case {
        const char* what;
        std::function<void()> serve;
        std::optional<std::string> error;
    };
    // A signer of its own, so its manifest is well formed but doesn't verify against the settings
    // taken from `signer`.
    ManifestSigner stranger;
    // The expired case is signed correctly, but its exp of 1,000,000,000 seconds lies in September
    // 2001, long past for the system clock in use here.
    const Case cases[] = {
        {"unavailable", [&] { portal.set(kManifestPath, {503, "", {}}); }, texts::preparing},
        {"server error", [&] { portal.set(kManifestPath, {500, "", {}}); }, "Blocklist update failed (500)."},
        {"bad signature",
         [&] { portal.set(kManifestPath, {200, stranger.sign(manifestPayload(1, json::array())), {}}); },
         texts::notVerified},
        {"wrong audience",
         [&] {
             // Signed by the right signer with only the audience changed, so the refusal can't
             // come from the signature.
             json payload = manifestPayload(1, json::array());
             payload["aud"] = "net.velmoravpn.client";
             portal.set(kManifestPath, {200, signer.sign(payload), {}});
         },
         texts::notVerified},
        {"expired", [&] { publish(1, {}, {{"exp", 1'000'000'000}}); }, texts::notVerified},
    };
    // The cases share one manager and one preference store, so each error must replace the one
    // before, and a version stored by one case would show in those after it.
    for (const Case& c : cases) {
        c.serve();
        run();
        EXPECT_EQ(manager->lastError(), c.error) << c.what;
        EXPECT_TRUE(installed.empty()) << c.what;
        EXPECT_FALSE(preferences.contains(prefkeys::dnsVersion)) << c.what;
    }

    // The portal is not there at all.
    PortalSettings gone = signer.settings("localhost:1", "localhost");
    // Filled by position, so the values must follow the order of the struct's fields. The settings
    // point to port 1 of localhost, where no server is expected to answer.
    BlocklistManagerConfig config{mainQueue.get(), &clock, &host, &link, &http, &preferences, gone, "ua"};
    manager = std::make_unique<BlocklistManager>(config);
    run();
    EXPECT_EQ(manager->lastError(), texts::unreachable);
}

TEST_F(BlocklistDownloadTest, ListsThatFailTheirChecksNeverReachTheService) {
    const std::string text = "x.example\n";
    const std::string honest = gzipText(text);
    // A bomb: 32 MiB of zeros announced as 10 bytes.
    std::string bomb = gzipText(std::string(32u << 20, '\0'));
    // A gzip file ends with its inflated size in 4 bytes, low byte first, so 0a 00 00 00 announces
    // 10. The length 4 is passed because the text would otherwise end at its first zero byte.
    bomb.replace(bomb.size() - 4, 4, std::string("\x0a\0\0\0", 4));
    // A list larger than its trailer announces.
    const std::string larger = gzipText(text, {.announcedSizeDelta = -1});

    // The first entry carries the checksum of a file that isn't the one served. The other two
    // carry those of the files served, so they pass that check and must be stopped while
    // unpacking.
    json lists = json::array({
        listElement("ads_trackers", portal.url("/lists/mismatch.gz"), toHex(sha256(honest))),
        listElement("malware_phishing", portal.url("/lists/bomb.gz"), toHex(sha256(bomb))),
        listElement("telemetry", portal.url("/lists/larger.gz"), toHex(sha256(larger))),
    });
    portal.set("/lists/mismatch.gz", {200, gzipText("other.example\n"), {}});
    portal.set("/lists/bomb.gz", {200, bomb, {}});
    portal.set("/lists/larger.gz", {200, larger, {}});
    portal.set(kManifestPath, {200, signer.sign(manifestPayload(2, lists)), {{"ETag", "\"v2\""}}});

    run();
    EXPECT_TRUE(installed.empty());
    // Three lists fail but one message is kept, here that of the last list in the manifest.
    EXPECT_EQ(manager->lastError(), "The Telemetry list couldn't be unpacked and was skipped.");
    // The version is stored even though no list was installed, but the tag "v2" is not, so the
    // next check has no tag to offer and can't be told that nothing changed.
    EXPECT_EQ(preferences.intValue(prefkeys::dnsVersion), 2);
    EXPECT_FALSE(preferences.contains(prefkeys::dnsETag));
    // One request for the manifest and three for the lists: a failed list doesn't stop those after
    // it.
    EXPECT_EQ(portal.requests().size(), 4u) << "each list was still fetched";
}

// With a single list no later failure can replace the message, so the checksum error itself can be
// read. Both files are valid gzip and differ only in their text.
TEST_F(BlocklistDownloadTest, AChecksumMismatchIsNamed) {
    const std::string honest = gzipText("x.example\n");
    portal.set("/lists/ads.gz", {200, gzipText("y.example\n"), {}});
    json lists = json::array({listElement("ads_trackers", portal.url("/lists/ads.gz"), toHex(sha256(honest)))});
    portal.set(kManifestPath, {200, signer.sign(manifestPayload(1, lists)), {}});
    run();
    EXPECT_EQ(manager->lastError(), "The Ads and trackers list didn't match its checksum and was skipped.");
}

}  // namespace
}  // namespace velmora
