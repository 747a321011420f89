#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "filter/identity/VPNMonitor.hpp"

namespace velmora {
namespace {

// The monitor on the real dispatcher and the Linux services: its first refresh reports what the
// machine has (at least the loopback addresses). It only reads.
TEST(VPNMonitorLinux, FirstRefreshReportsTheMachinesInterfaces) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<InterfaceSnapshot> first;
    auto monitor = VPNMonitor::make();
    monitor->onChange = [&](const InterfaceSnapshot& s) {
        std::lock_guard lock(m);
        if (!first) first = s;
        cv.notify_all();
    };
    monitor->start();
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return first.has_value(); }));
    ASSERT_TRUE(first->addressesByInterface.count("lo"));
    EXPECT_EQ(first->addressesByInterface.at("lo").front(), "127.0.0.1");
    lock.unlock();
    // Later refreshes must not reach this test's locals once it returns.
    monitor->queue().sync([&] { monitor->onChange = nullptr; });
}

}  // namespace
}  // namespace velmora
