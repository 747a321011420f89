#pragma once
// Keeps the content filter and the DNS proxy running as the service's configuration file says:
// each runs while it is installed and switched on. Without the file both run, as they do when
// nobody installed the service through the app (a development run); a file that cannot be read
// changes nothing until it can. The file is watched; every change is applied on one serial
// queue, so starts and stops never overlap.

#include <memory>
#include <string>

#include "platform/flows/ContentFilter.hpp"
#include "platform/flows/DNSProxyFlows.hpp"
#include "platform/base/Dispatch.hpp"
#include "platform/base/FileWatch.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {

class ConfigurationFollower {
  public:
    struct Providers {
        ContentFilterHost& filterHost;
        ContentFilterProvider& filter;
        DNSProxyHost& dnsHost;
        DNSProxyProviderBase& dns;
    };

    ConfigurationFollower(std::string path, Providers providers, Dispatcher& dispatcher,
                          Logger& logger);
    ~ConfigurationFollower();

    // Applies the file once, then follows its changes.
    void start();
    // Stops following and stops whatever runs.
    void stop();

  private:
    void apply();

    std::string path_;
    Providers providers_;
    Logger& logger_;
    std::shared_ptr<SerialQueue> queue_;
    std::unique_ptr<FileWatch> watch_;
    bool filterRunning_ = false;
    bool dnsRunning_ = false;
};

}  // namespace velmora
