/*
 * Reads the configuration file and starts or stops two hosts until they match it. The file watch
 * only queues work: apply() runs on the serial queue, first from start() and then after each
 * reported change. The two running flags record what was last asked of the hosts, and they are
 * read and written on that queue alone.
 */
#include "filter/extension/ConfigurationFollower.hpp"

#include "platform/base/ServiceConfiguration.hpp"

namespace velmora {

ConfigurationFollower::ConfigurationFollower(std::string path, Providers providers,
                                             Dispatcher& dispatcher, Logger& logger)
    : path_(std::move(path)),
      providers_(providers),
      logger_(logger),
      queue_(dispatcher.serialQueue("net.velmoravpn.firewall.configuration")) {}

// The queued jobs and the watch hold a bare pointer to this object, so stop() has to finish before
// the members go.
ConfigurationFollower::~ConfigurationFollower() {
    stop();
}

void ConfigurationFollower::start() {
    std::string why = ensureServiceConfigurationDirectory(path_.substr(0, path_.find_last_of('/')));
    if (!why.empty()) logger_.error("configuration folder: %{public}s", why);
    // The watch is set before the first apply(), so a change made in between is queued and not
    // missed. If the watch fails, the file is still applied once.
    watch_ = watchFile(
        path_, [this] { queue_->async([this] { apply(); }); }, &why);
    if (!watch_) logger_.error("configuration not followed: %{public}s", why);
    queue_->sync([this] { apply(); });
}

void ConfigurationFollower::stop() {
    watch_.reset();  // no change is queued after this
    // Waits its turn behind an apply() already queued, so the flags show what that one started.
    // Clearing them makes a second stop() harmless.
    queue_->sync([this] {
        if (filterRunning_) providers_.filterHost.stop(0);
        if (dnsRunning_) providers_.dnsHost.stop(0);
        filterRunning_ = dnsRunning_ = false;
    });
    queue_->sync([] {});  // what a failed start queued has run
}

void ConfigurationFollower::apply() {
    ServiceConfigurationRead read = readServiceConfiguration(path_);
    bool wantFilter = true;
    bool wantDNS = true;
    switch (read.outcome) {
        case ServiceConfigurationRead::Outcome::missing:
            break;
        case ServiceConfigurationRead::Outcome::invalid:
            logger_.error("configuration ignored: %{public}s", read.error);
            return;
        case ServiceConfigurationRead::Outcome::valid:
            wantFilter = read.configuration.contentFilterRuns();
            wantDNS = read.configuration.dnsProxyRuns();
            break;
    }
    // Compared with the flag, so a change of the file that leaves this setting alone restarts
    // nothing.
    if (wantFilter != filterRunning_) {
        if (wantFilter) {
            providers_.filterHost.start(
                providers_.filter, [this](std::optional<std::string> failure) {
                    if (!failure) return;
                    logger_.error("content filter not started: %{public}s", *failure);
                    // Queued and not set here: if the host reports the failure while start() is
                    // still running, the assignment at the end of this block would otherwise
                    // overwrite it with true.
                    queue_->async([this] { filterRunning_ = false; });  // tried again at a change
                });
        } else {
            providers_.filterHost.stop(0);
        }
        filterRunning_ = wantFilter;
    }
    if (wantDNS != dnsRunning_) {
        if (wantDNS) {
            providers_.dnsHost.start(providers_.dns, [this](std::optional<std::string> failure) {
                if (!failure) return;
                logger_.error("DNS proxy not started: %{public}s", *failure);
                queue_->async([this] { dnsRunning_ = false; });
            });
        } else {
            providers_.dnsHost.stop(0);
        }
        dnsRunning_ = wantDNS;
    }
    logger_.info("configuration applied: content filter %{public}s, DNS proxy %{public}s",
                 std::string(wantFilter ? "on" : "off"), std::string(wantDNS ? "on" : "off"));
}

}  // namespace velmora
