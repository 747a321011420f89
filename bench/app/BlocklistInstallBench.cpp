// A 1,000,000-entry blocklist from download to the service's reply: the updater fetches the
// signed manifest and the gzip list from a local HTTPS portal, checks and unpacks it and hands
// it through the app's link to the built VelmoraFilter, which parses and stores it and answers with its count.
// Counters: the unpacked size and how far the app's resident memory rose above where it was
// (peak), in MB and as a multiple of the unpacked list.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <string>

#include "FilterProcess.hpp"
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

namespace velmora {
namespace {

using namespace testing;

// Resident memory in kB: the current figure, or the peak since the last reset.
long statusKB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Host final : BlocklistHost {
    bool dnsFilteringWanted() const override { return true; }
    bool connected() const override { return true; }
    std::vector<DNSListInfo> installedLists() const override { return {}; }
    void refresh(std::function<void()> done) override { done(); }
};

// The portal runs in a child process of its own, so that its buffers do not count as the
// app's memory. It serves one signed manifest and the gzip list, and tells the parent its port,
// its certificate and the unpacked size through a pipe.
struct PortalProcess {
    pid_t pid = -1;
    std::string host;
    QSslCertificate certificate;
    double unpackedMB = 0;

    explicit PortalProcess(const ManifestSigner& signer) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            serve(signer, fds[1]);
            _exit(0);
        }
        close(fds[1]);
        std::string message;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        const auto first = message.find('\n');
        const auto second = message.find('\n', first + 1);
        if (first == std::string::npos || second == std::string::npos) return;
        host = message.substr(0, first);
        unpackedMB = std::stod(message.substr(first + 1, second - first - 1));
        certificate = QSslCertificate(QByteArray::fromStdString(message.substr(second + 1)));
    }
    ~PortalProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    static void serve(const ManifestSigner& signer, int out) {
        int argc = 1;
        char name[] = "portal";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        TestPortal portal;
        std::string text;
        text.reserve(30'000'000);
        for (int i = 0; i < 1'000'000; ++i) text += "host" + std::to_string(i) + ".tracker.example\n";
        const std::string file = gzipText(text);
        portal.set("/lists/ads.gz", {200, file, {}});
        portal.set("/api/firewall/v1/dns/manifest",
                   {200,
                    signer.sign(manifestPayload(
                        1, nlohmann::json::array({listElement("ads_trackers", portal.url("/lists/ads.gz"),
                                                              toHex(sha256(file)))}))),
                    {}});
        const std::string message = portal.host() + "\n" +
                                    std::to_string(static_cast<double>(text.size()) / 1e6) + "\n" +
                                    portal.certificate().toPem().toStdString();
        text = std::string();
        if (write(out, message.data(), message.size()) < 0) _exit(1);
        close(out);
        app.exec();
    }
};

void BM_InstallMillionEntryList(benchmark::State& state) {
    ManifestSigner signer;
    PortalProcess portal(signer);  // before any thread or Qt object of this process
    if (portal.host.empty()) return state.SkipWithError("the portal did not start");

    static int argc = 1;
    static char name[] = "blocklist_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    FilterProcess filter;
    std::string why;
    if (!filter.start(&why)) return state.SkipWithError(why.c_str());
    LinkRecorder recorder;
    XPCClientOptions options;
    options.socketPath = filter.socketPath();
    XPCClient link(recorder.main, options);
    link.setCallbacks(recorder.callbacks());
    link.connect();
    if (!recorder.pumpUntil([&] { return link.isConnected(); })) {
        return state.SkipWithError("the app's link did not connect");
    }
    const double unpackedMB = portal.unpackedMB;

    ManualDispatcher dispatcher;
    auto mainQueue = dispatcher.serialQueue("main");
    Host host;
    NetworkHttpClient http;
    http.setExtraTrust({portal.certificate});
    InMemoryPreferenceStore preferences;
    BlocklistManagerConfig config{mainQueue.get(), &systemClock(), &host, &link, &http, &preferences,
                                  signer.settings(portal.host, "localhost"), "bench"};
    BlocklistManager manager(config);

    double riseMB = 0;
    for (auto _ : state) {
        preferences.remove(dnsDigestKey("ads_trackers"));
        const long before = statusKB("VmRSS");
        resetPeak();
        bool done = false;
        manager.check(true, [&] { done = true; });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            recorder.dispatcher.runUntilIdle();
        }
        riseMB = std::max(riseMB, static_cast<double>(statusKB("VmHWM") - before) / 1000.0);
        if (!preferences.contains(dnsDigestKey("ads_trackers"))) {
            return state.SkipWithError("the service did not accept the list");
        }
    }
    state.counters["unpacked_MB"] = unpackedMB;
    state.counters["rss_rise_MB"] = riseMB;
    state.counters["rise_per_unpacked"] = riseMB / unpackedMB;
    filter.stop();
}
BENCHMARK(BM_InstallMillionEntryList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace velmora
