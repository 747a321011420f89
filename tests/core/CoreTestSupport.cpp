/*
 * Creates one firewall core for a test and starts its provider before registering that provider
 * with the core.
 */
#include "tests/core/CoreTestSupport.hpp"

namespace velmora {

void CoreTest::startCore() {
    core = FirewallCore::create(apps.environment(dispatcher, dir.path(), clients));
    provider = std::make_shared<testing::ForwardingProvider>(core);
    host.startProvider(*provider);
    core->registerProvider(provider);
    access = std::make_unique<FirewallCoreTestAccess>(*core);
}

}  // namespace velmora
