#include "filter/extension/ExtensionProcess.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "filter/core/FirewallCore.hpp"
#include "filter/extension/ConfigurationFollower.hpp"
#include "filter/extension/CoreBridge.hpp"
#include "filter/extension/DNSProxyProvider.hpp"
#include "filter/extension/ExtensionXPCServer.hpp"
#include "filter/extension/FilterDataProvider.hpp"
#include "filter/extension/FirewallCoreXPC.hpp"
#include "platform/identity/AppBundle.hpp"
#include "platform/base/BundleInfo.hpp"
#include "platform/identity/CodeRequirement.hpp"
#include "platform/flows/netfilter/FirewallMarks.hpp"
#include "platform/flows/inmemory/InMemoryContentFilter.hpp"
#include "platform/flows/inmemory/InMemoryDNSProxy.hpp"
#include "platform/identity/LinuxCodeIdentity.hpp"
#include "platform/flows/netfilter/LinuxDNSProxy.hpp"
#include "platform/base/Logger.hpp"
#include "platform/flows/netfilter/NetfilterContentFilter.hpp"
#include "platform/network/NetworkServices.hpp"
#include "platform/base/ProcessEnvironment.hpp"
#include "platform/flows/ResolvedNames.hpp"
#include "platform/base/ServiceConfiguration.hpp"
#include "platform/upstream/UpstreamConnection.hpp"
#include "platform/channel/ControlProtocol.hpp"

namespace velmora {
namespace {

constexpr const char* kUsage =
    "usage: VelmoraFilter [--foreground]\n"
    "  --foreground  also write the log to standard error\n"
    "Environment: VELMORA_DATA_DIR (data directory), VELMORA_RUNTIME_DIR (control socket and\n"
    "configuration file, else /etc/velmoravpn for the file),\n"
    "VELMORA_FLOW_SOURCE=memory (no netfilter even with the privileges for it).\n";

struct Options {
    bool foreground = false;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--foreground") == 0) {
            options.foreground = true;
        } else {
            return false;
        }
    }
    return true;
}

/// The flow source: the netfilter hosts when this process may set up netfilter, else the
/// in-memory hosts, which see no traffic of the machine.
struct FlowSource {
    std::unique_ptr<ContentFilterHost> filter;
    std::unique_ptr<DNSProxyHost> dns;
    const char* name = "in-memory";
};

FlowSource makeFlowSource() {
    FlowSource source;
    auto wanted = environmentValue("VELMORA_FLOW_SOURCE");
    if (runningAsRoot() && wanted.value_or("netfilter") != "memory") {
        auto resolved = std::make_shared<ResolvedNames>();
        NetfilterFilterOptions filterOptions;
        filterOptions.resolvedNames = resolved;
        LinuxDNSProxyOptions dnsOptions;
        dnsOptions.resolvedNames = resolved;
        source.filter = std::make_unique<NetfilterContentFilterHost>(filterOptions);
        source.dns = std::make_unique<LinuxDNSProxyHost>(dnsOptions);
        source.name = "netfilter";
    } else {
        source.filter = std::make_unique<InMemoryContentFilterHost>();
        source.dns = std::make_unique<InMemoryDNSProxyHost>();
    }
    return source;
}

// The setting "VELMORA_CONNECTIONS_PER_USER" (default 64), kept below what the descriptor
// limit allows: a connection costs up to two descriptors, and half the limit stays for the
// rest of the service.
std::size_t connectionsPerUser(Logger& logger) {
    std::size_t wanted = kDefaultConnectionsPerUser;
    if (auto text = environmentValue("VELMORA_CONNECTIONS_PER_USER")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text->c_str(), &end, 10);
        if (end && *end == '\0' && value > 0) {
            wanted = static_cast<std::size_t>(value);
        } else {
            logger.error("VELMORA_CONNECTIONS_PER_USER is not a positive number: %{public}s",
                         *text);
        }
    }
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY) {
        const std::size_t room = std::max<std::size_t>(descriptors.rlim_cur / 4, 1);
        wanted = std::min(wanted, room);
    }
    return wanted;
}

CoreEnvironment makeCoreEnvironment(AppClients& clients) {
    CoreEnvironment environment;
    environment.dispatcher = &systemDispatcher();
    environment.dataDirectory = dataDirectory();
    environment.clients = &clients;
    // The process-wide instance lives as long as the process; the core only borrows it.
    environment.codeIdentity = std::shared_ptr<CodeIdentitySource>(&LinuxCodeIdentity::shared(),
                                                                   [](CodeIdentitySource*) {});
    environment.bundles = std::make_shared<LinuxAppBundles>();
    environment.networkServices = linuxNetworkServices();
    return environment;
}

}  // namespace

int runExtension(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Logger& logger = extensionLogger();
    logger.setSink(std::make_shared<SystemLogSink>(kExtensionLogSubsystem, options.foreground));
    // Every client, upstream query and store holds descriptors: a low default limit would let
    // a flood of clients use them up, and a failed owner lookup must never be what decides.
    logger.info("descriptor limit %ld", static_cast<long>(raiseDescriptorLimit()));

    const BundleInfo& bundle = mainBundleInfo();
    XPCServerConfig config;
    config.socketPath = channelSocketPath(bundle.machServiceName);
    config.shortVersion = bundle.shortVersion;
    config.peerCheck = [](int pid, std::uint32_t uid, int pidfd) {
        return peerSatisfies(pid, uid, pidfd, teamRequirementText());
    };
    config.utilityQueue = &systemDispatcher().global();
    config.connectionsPerUser = connectionsPerUser(logger);
    ExtensionXPCServer server(config);

    std::unique_ptr<FirewallCoreXPC> channelCore;
    std::string error;
    if (!server.start(
            [&]() -> XPCServerCore& {
                channelCore = std::make_unique<FirewallCoreXPC>(
                    FirewallCore::shared([&] { return makeCoreEnvironment(server); }));
                return *channelCore;
            },
            &error)) {
        logger.fault("control channel not available: %{public}s", error);
        return 1;
    }
    logger.info("listening on %{public}s", config.socketPath);

    auto bridge = std::make_unique<CoreBridge>(channelCore->core());
    FlowSource source = makeFlowSource();
    logger.info("flow source: %{public}s", source.name);
    auto filterProvider = std::make_shared<FilterDataProvider>(bridge->core(), logger);
    DNSProxyProvider dnsProvider(
        *bridge, makeLinuxUpstreamConnector(kFirewallBypassMark),
        systemDispatcher().concurrentQueue("net.velmoravpn.firewall.dns.upstream"), logger);
    // The content filter and the DNS proxy run as the configuration file says.
    ConfigurationFollower follower(serviceConfigurationPath(serviceConfigurationDirectory()),
                                   {*source.filter, *filterProvider, *source.dns, dnsProvider},
                                   systemDispatcher(), logger);
    follower.start();

    int signal = 0;
    sigwait(&stopSignals, &signal);
    logger.info("stopping on signal %d", signal);
    // The filter's stop writes the open connections to the history and flushes the stores.
    follower.stop();
    server.stop();
    return 0;
}

}  // namespace velmora
