// Construction of the core, its one shared instance and the provider registration.

#include "filter/core/FirewallCore.hpp"

#include <mutex>
#include <tuple>

#include "filter/engine/RuleValidation.hpp"

namespace velmora {

FirewallCore::FirewallCore(CoreEnvironment environment) : env(std::move(environment)) {
    // 1. Resolver, monitor, history store, registry, in that order.
    identities = std::make_unique<AppIdentityResolver>(env.codeIdentity, env.bundles);
    vpnMonitor = VPNMonitor::make(*env.dispatcher, env.networkServices);
    events = std::make_unique<EventStore>(env.dataDirectory, *env.dispatcher);
    registry = std::make_unique<AppRegistry>(env.dataDirectory, *env.dispatcher);
    // 2.-3. The plain fields; the day of the counters is today's.
    startedAt = now();
    counters = Counters::freshDay(startedAt);
    // 4. The blocklist store loads the installed lists.
    dnsLists = std::make_unique<DNSBlocklists>(env.dataDirectory, env.dispatcher->clock());
    // 5. Fields 23 to 40: their declared values; the history was never pruned.
    lastPrune = Date{-62135596800.0};
    // 6. The serial queue of both timers.
    timerQueue = env.dispatcher->serialQueue("net.velmoravpn.firewall.core");
    // 7. The policy, with recovery from the backup copy or the defaults.
    policyStore = std::make_unique<PolicyStore>(env.dataDirectory, *env.dispatcher, validate);
    std::tie(policy, health) = policyStore->load();
}

FirewallCore::~FirewallCore() = default;

std::shared_ptr<FirewallCore> FirewallCore::create(CoreEnvironment environment) {
    std::shared_ptr<FirewallCore> core(new FirewallCore(std::move(environment)));
    core->startUp();
    return core;
}

std::shared_ptr<FirewallCore> FirewallCore::shared(const std::function<CoreEnvironment()>& make) {
    static std::once_flag once;
    static std::shared_ptr<FirewallCore> instance;
    std::call_once(once, [&] { instance = create(make()); });
    return instance;
}

Date FirewallCore::now() const {
    return Date{env.dispatcher->clock().now()};
}

void FirewallCore::registerProvider(std::weak_ptr<ContentFilterProvider> newProvider) {
    std::lock_guard hold(lock);
    provider = std::move(newProvider);
}

void FirewallCore::unregisterProvider() {
    std::lock_guard hold(lock);
    provider.reset();
}

}  // namespace velmora
