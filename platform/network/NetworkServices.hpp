#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/DynamicStore.hpp"

// The network facts the VPN monitor reads besides the dynamic store: the interface address
// list and a monitor that wakes it on every change of links, addresses or routes.
namespace velmora {

struct InterfaceAddress {
    std::string interface;
    std::string
        address;  // numeric text as the system writes it, scope suffix included ("fe80::1%eth0")
};

class InterfaceAddressSource {
  public:
    virtual ~InterfaceAddressSource() = default;
    // Every IPv4 and IPv6 address of every interface in the system's order; nothing on failure.
    virtual std::optional<std::vector<InterfaceAddress>> list() = 0;
};

class PathMonitor {
  public:
    virtual ~PathMonitor() = default;
    // Calls onChange (on a thread of the monitor's own) after every change; once only.
    virtual void start(std::function<void()> onChange) = 0;
};

// The platform's network services, as one value that the monitor is built with.
struct NetworkServices {
    // Opens a session of the dynamic store; nothing when it cannot be opened.
    std::function<std::shared_ptr<DynamicStore>(const std::string& name)> openStore;
    std::shared_ptr<InterfaceAddressSource> addresses;
    std::shared_ptr<PathMonitor> pathMonitor;
};

class InMemoryInterfaceAddresses final : public InterfaceAddressSource {
  public:
    void set(std::optional<std::vector<InterfaceAddress>> list);
    std::optional<std::vector<InterfaceAddress>> list() override;

  private:
    std::mutex mutex_;
    std::optional<std::vector<InterfaceAddress>> list_ = std::vector<InterfaceAddress>{};
};

class InMemoryPathMonitor final : public PathMonitor {
  public:
    void start(std::function<void()> onChange) override;
    // What the system does when a path changes.
    void pathChanged();
    bool started() const;

  private:
    mutable std::mutex mutex_;
    std::function<void()> onChange_;
};

// The Linux services: the store from rtnetlink and sysfs, getifaddrs, an rtnetlink subscription.
NetworkServices linuxNetworkServices();

}  // namespace velmora
