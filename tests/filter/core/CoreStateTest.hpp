#pragma once
// The fixture of the state tests: a started core whose apps record the deltas they receive.

#include "tests/filter/core/CoreStateProbe.hpp"
#include "tests/filter/core/CoreTestSupport.hpp"

namespace velmora {

// The core tests' core, whose apps record the deltas they receive (CoreTest's fake list only
// counts them), with a probe into the fields the state operations work on.
class CoreStateTest : public CoreFixture<RecordingClients> {
  protected:
    // The VPN monitor's first refresh holds the monitor until it has run; run it, so that a
    // test that never moves the clock does not leave the monitor behind.
    void TearDown() override { dispatcher.runUntilIdle(); }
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

    RecordingClients& recorder = clients;
    std::unique_ptr<CoreStateProbe> probe = std::make_unique<CoreStateProbe>(*core);
};

}  // namespace velmora
