// The end of construction: the VPN monitor's change callback, the maintenance and push timers
// on the core's serial queue and the start-up log line. Every callback holds the core weakly
// and does nothing once it is gone.

#include "filter/core/FirewallCore.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {

namespace {

constexpr double kMaintenanceFirst = 10.0;
constexpr double kMaintenancePeriod = 30.0;
constexpr double kPushFirst = 1.0;
constexpr double kPushPeriod = 1.0;

}  // namespace

void FirewallCore::startUp() {
    const std::weak_ptr<FirewallCore> weak = weak_from_this();
    vpnMonitor->onChange = [weak](const InterfaceSnapshot& snapshot) {
        if (auto core = weak.lock()) core->interfacesChanged(snapshot);
    };
    vpnMonitor->start();

    maintenance = timerQueue->timer(kMaintenanceFirst, kMaintenancePeriod, [weak] {
        if (auto core = weak.lock()) core->tick();
    });
    pushTimer = timerQueue->timer(kPushFirst, kPushPeriod, [weak] {
        if (auto core = weak.lock()) core->pushDelta();
    });

    std::size_t rules = 0;
    ProviderHealth loaded = ProviderHealth::running;
    {
        std::lock_guard hold(lock);
        rules = policy.rules.size();
        loaded = health;
    }
    extensionLogger().info("core started, health %{public}s, %ld rules", toString(loaded),
                           static_cast<long>(rules));
}

}  // namespace velmora
