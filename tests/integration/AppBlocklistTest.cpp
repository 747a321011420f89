// The app's blocklist updater end to end: a local HTTPS portal (certificate and signing key
// made at run time) and the built VelmoraFilter as the installer, through the app's own link.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "ProcessTestSupport.hpp"
#include "app/core/BlocklistManager.hpp"
#include "app/core/InMemoryPreferenceStore.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/XPCClient.hpp"
#include "app/core/quick/NetworkHttpClient.hpp"
#include "platform/crypto/Crypto.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "support/GzipFile.hpp"
#include "support/LinkRecorder.hpp"
#include "support/ManifestSigner.hpp"
#include "support/TestPortal.hpp"

namespace velmora::testing {
namespace {

using nlohmann::json;

// The model's side for the updater: the lists of the service's latest snapshot.
struct SnapshotHost final : BlocklistHost {
    explicit SnapshotHost(FilterLink& link) : link(link) {}
    bool dnsFilteringWanted() const override { return true; }
    bool connected() const override { return true; }
    std::vector<DNSListInfo> installedLists() const override { return lists; }
    // The reply may hold no snapshot; the old lists then stay as they are. done runs in both
    // cases, so a check that waits for the refresh still comes to an end.
    void refresh(std::function<void()> done) override {
        link.fetchSnapshot([this, done](std::optional<FilterSnapshot> snapshot) {
            if (snapshot) lists = snapshot->dns.lists;
            done();
        });
    }
    FilterLink& link;
    std::vector<DNSListInfo> lists;
};

// A check starts at the manager, fetches the signed manifest and the list files from the portal
// over HTTPS, and hands accepted text to the service through the link. Tests then read what the
// service reports through the host and what was remembered in the preferences.
class AppBlocklistTest : public RunningFilter {
  protected:
    void SetUp() override {
        RunningFilter::SetUp();
        XPCClientOptions options;
        options.socketPath = filter_->socketPath();
        link = std::make_unique<XPCClient>(recorder.main, options);
        link->setCallbacks(recorder.callbacks());
        link->connect();
        ASSERT_TRUE(recorder.pumpUntil([&] { return link->isConnected(); })) << filter_->log();
        host = std::make_unique<SnapshotHost>(*link);
        // The portal's certificate is made at run time, so no system store knows it; without this
        // the TLS handshake would fail before any list is fetched.
        http.setExtraTrust({portal.certificate()});
        BlocklistManagerConfig config;
        config.mainQueue = mainQueue.get();
        config.clock = &clock;
        config.host = host.get();
        config.link = link.get();
        config.http = &http;
        config.preferences = &preferences;
        config.portal = signer.settings(portal.host(), "localhost");
        config.userAgent = "VelmoraVPNFirewall/1.0 (Linux 6.1)";
        manager = std::make_unique<BlocklistManager>(config);
    }

    // Puts the compressed file on the portal and returns its manifest element. The digest covers
    // the gzip bytes as served, not the text inside; passing another digest makes an element that
    // does not match its file.
    json serve(const std::string& id, const std::string& file, std::string digest = {}) {
        const std::string path = "/lists/" + id + ".gz";
        portal.set(path, {200, file, {}});
        return listElement(id, portal.url(path), digest.empty() ? toHex(sha256(file)) : digest);
    }
    void publish(json lists) {
        // Every manifest carries version 5, which is the version the service later reports for its
        // lists. The serve() calls are arguments of publish(), so the files are in place before
        // the manifest that names them.
        portal.set("/api/firewall/v1/dns/manifest",
                   {200, signer.sign(manifestPayload(5, std::move(lists))), {}});
    }
    void run() {
        bool done = false;
        manager->check(true, [&] { done = true; });
        QElapsedTimer timer;
        timer.start();
        // Two sources have to be turned by hand here: Qt's event loop for the HTTP client, and the
        // recorder's dispatcher for the link's replies. Leaving out either one would stall the
        // check until the 60 second limit.
        while (!done && timer.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            recorder.dispatcher.runUntilIdle();
        }
        ASSERT_TRUE(done);
    }

    TestPortal portal;
    ManifestSigner signer;
    ManualDispatcher dispatcher;
    // Built from dispatcher in its initialiser, so dispatcher must stay declared above it.
    std::shared_ptr<SerialQueue> mainQueue = dispatcher.serialQueue("main");
    SystemClock clock;
    NetworkHttpClient http;
    InMemoryPreferenceStore preferences;
    LinkRecorder recorder;
    std::unique_ptr<XPCClient> link;
    std::unique_ptr<SnapshotHost> host;
    // Declared last so that it is destroyed first, while the raw pointers in its configuration
    // still point to live objects.
    std::unique_ptr<BlocklistManager> manager;
};

TEST_F(AppBlocklistTest, ListsInstallWithTheCountTheServiceReports) {
    publish(json::array({serve("ads_trackers", gzipText("a.example\nb.example\na.example\n")),
                         serve("telemetry", gzipText("t.example\n"))}));
    run();
    EXPECT_EQ(manager->lastError(), std::nullopt);
    ASSERT_EQ(host->lists.size(), 2u) << "the service reports both lists after the refresh";
    for (const auto& list : host->lists) {
        EXPECT_EQ(list.version, 5);
        // The first file has three lines, a, b and a again; the repeated name counts once, which
        // gives 2. The second file has one line and gives 1.
        EXPECT_EQ(list.entries, list.id == "ads_trackers" ? 2 : 1) << list.id;
    }
    EXPECT_TRUE(preferences.stringValue(dnsDigestKey("ads_trackers")));
}

TEST_F(AppBlocklistTest, ListsThatFailReachNothingOfTheService) {
    // 16u << 20 is 16,777,216 newlines, which gzip packs very small.
    std::string bomb = gzipText(std::string(16u << 20, '\n'));
    // The last four bytes of a gzip file hold the unpacked size, low byte first, so this announces
    // 16 bytes. The explicit length 4 is needed because the literal contains zero bytes. serve()
    // hashes the changed file, so its digest matches and only the unpacking can refuse it.
    bomb.replace(bomb.size() - 4, 4, std::string("\x10\0\0\0", 4));
    const std::string honest = gzipText("x.example\n");
    publish(json::array({
        serve("ads_trackers", gzipText("y.example\n"), toHex(sha256(honest))),   // digest mismatch
        serve("malware_phishing", bomb),                                           // a bomb
        serve("telemetry", gzipText("x.example\n", {.announcedSizeDelta = -1})),  // larger than announced
    }));
    run();
    EXPECT_TRUE(host->lists.empty());
    // All three lists fail, yet one message is kept: the one for telemetry, the last element of
    // the manifest.
    EXPECT_EQ(manager->lastError(), "The Telemetry list couldn't be unpacked and was skipped.");
    EXPECT_FALSE(preferences.contains(dnsDigestKey("ads_trackers")));

    // An empty list is refused by the service (0 entries): no digest, no text.
    publish(json::array({serve("telemetry", gzipText(""))}));
    run();
    // The file itself is sound and its digest matches, so the refusal comes only after the text is
    // handed over. No digest may be stored then, since a stored digest stands for an installed
    // list.
    EXPECT_FALSE(preferences.contains(dnsDigestKey("telemetry")));
}

}  // namespace
}  // namespace velmora::testing

// The test has its own main because the HTTP client and processEvents() need a QCoreApplication
// that lives as long as the tests run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
