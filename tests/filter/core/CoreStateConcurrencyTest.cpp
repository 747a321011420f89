// Commands, ticks, pushes, snapshots and interface changes from several threads at once: each
// takes the core lock itself, so nothing races and every command sees a whole policy.

#include <thread>

#include "tests/filter/core/CoreStateTest.hpp"

namespace velmora {
namespace {

TEST_F(CoreStateTest, CommandsTicksPushesAndSnapshotsRunSideBySide) {
    using C = FilterCommand;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            FirewallRule rule;
            rule.remote = RemoteMatch::ip("198.51.100." + std::to_string(i % 200 + 1));
            EXPECT_TRUE(core->perform(C{C::UpsertRule{rule}}).ok);
            if (i % 50 == 0) core->perform(C{C::RestoreConnectivity{}});
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            core->interfacesChanged(onNetwork(i % 2 ? "aa:00:00:00:00:01" : "aa:00:00:00:00:02"));
            core->perform(C{C::VPNHint{i % 3 ? "connected" : "connecting", {}, {}}});
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            probe->putLive(record(Verdict::pending, now() - 1000));
            core->tick();
            core->pushDelta();
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
            FilterSnapshot snap = core->snapshot();
            EXPECT_LE(snap.connections.size(), 1500u);
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(probe->policy().rules.size(), 200u);
    EXPECT_EQ(probe->policy().networks.size(), 2u);
}

}  // namespace
}  // namespace velmora
