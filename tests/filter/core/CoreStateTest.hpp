#pragma once
// The fixture of the state tests: a started core whose apps record the deltas they receive.

#include "tests/filter/core/CoreStateProbe.hpp"
#include "tests/filter/core/CoreTestSupport.hpp"

namespace velmora {

// A started core like CoreTest's, on the same test apps and filtering host, whose apps record
// the deltas they receive (CoreTest's fake list only counts them).
class CoreStateTest : public ::testing::Test {
  protected:
    // The VPN monitor's first refresh holds the monitor until it has run; run it, so that a
    // test that never moves the clock does not leave the monitor behind.
    void TearDown() override { dispatcher.runUntilIdle(); }
    platform::Bytes unsignedApp(const std::string& name) { return apps.unsignedApp(name); }
    platform::FilterFlow flowTo(const platform::Bytes& token, const std::string& remote) {
        return platform::makeTestSocketFlow(remote, "443", token);
    }
    platform::FilterNewFlowVerdict inject(const platform::FilterFlow& flow) {
        return host.injectFlow(flow);
    }
    int historyConnections() {
        dispatcher.advance(2.5);  // the history store flushes every 2 s
        return historyRows(dir.path(), "events");
    }
    Date now() { return Date{dispatcher.clock().now()}; }
    // A physical network behind a router with this hardware address.
    static InterfaceSnapshot onNetwork(const std::string& mac,
                                       const std::string& router = "192.168.1.1",
                                       bool wifi = true) {
        InterfaceSnapshot snapshot;
        snapshot.primaryInterface = "wlan0";
        snapshot.addressesByInterface = {{"wlan0", {"192.168.1.20"}}};
        snapshot.physical = PhysicalNetwork{"wlan0", router, mac, wifi};
        return snapshot;
    }
    ConnectionRecord record(Verdict verdict, Date started, std::optional<Date> closed = {}) {
        ConnectionRecord r;
        r.id = UUID::random();
        r.appKey = "app";
        r.appName = "app";
        r.verdict = verdict;
        r.startedAt = started;
        r.lastActivity = closed.value_or(started);
        r.closedAt = closed;
        return r;
    }

    ManualDispatcher dispatcher;
    testing::TempDirectory dir;
    RecordingClients recorder;
    testing::TestApps apps;
    testing::FilteringCore filtering{apps.environment(dispatcher, dir.path(), recorder)};
    std::shared_ptr<FirewallCore>& core = filtering.core;
    platform::InMemoryContentFilterHost& host = filtering.host;
    std::unique_ptr<FirewallCoreTestAccess> access =
        std::make_unique<FirewallCoreTestAccess>(*core);
    std::unique_ptr<CoreStateProbe> probe = std::make_unique<CoreStateProbe>(*core);
};

}  // namespace velmora
