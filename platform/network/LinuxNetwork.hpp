#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/network/NetworkServices.hpp"

// The Linux network layer. The store's keys and what fills them:
//   "Setup:/Network/Global/IPv4"           {"ServiceOrder": [...]}: interfaces with an IPv4
//                                          default route by route metric, then the rest
//   "State:/Network/Global/IPv4" / "IPv6"  {"PrimaryInterface", "PrimaryService"}: the
//                                          interface a route lookup to an outside address picks
//   "State:/Network/Service/<if>/IPv4"     {"InterfaceName", "Addresses", "Router"}: the
//                                          gateway of the interface's best default route
//   "Setup:/Network/Service/<if>"          {"UserDefinedName"}: the interface's alias, if set
//   "Setup:/Network/Service/<if>/Interface" {"DeviceName", "SubType"}: the link kind
//   "State:/Network/Interface/<if>/AirPort" present for wireless interfaces (sysfs)
//   "State:/Network/Interface/<if>/ARP"    {"<IPv4>": [link-layer address bytes]}: the
//                                          neighbour table of that interface
// A network service is an interface here, so its id is the interface name.
namespace velmora {

class LinuxDynamicStore final : public DynamicStore {
  public:
    explicit LinuxDynamicStore(std::string sysClassNet = "/sys/class/net");
    std::optional<StoreValue> copyValue(std::string_view key) override;
    std::optional<std::vector<std::string>> copyKeyList(std::string_view pattern) override;
    // Every key with its value, read from the kernel now; nothing when rtnetlink fails.
    std::optional<StoreEntries> snapshot() const;

  private:
    std::string sysClassNet_;
};

class LinuxInterfaceAddresses final : public InterfaceAddressSource {
  public:
    std::optional<std::vector<InterfaceAddress>> list() override;
};

class LinuxPathMonitor final : public PathMonitor {
  public:
    ~LinuxPathMonitor() override;
    // Subscribes to link, address and route events in the caller's network namespace.
    void start(std::function<void()> onChange) override;

  private:
    int socket_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace velmora
