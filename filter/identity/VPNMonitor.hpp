#pragma once
// Watches which interface carries the default route, the active service's name, every
// interface's addresses and the physical network underneath, and reports each change.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filter/identity/InterfaceSnapshot.hpp"
#include "platform/base/Dispatch.hpp"
#include "platform/network/NetworkServices.hpp"

namespace velmora {

class VPNMonitor : public std::enable_shared_from_this<VPNMonitor> {
  public:
    static constexpr const char* kQueueLabel = "net.velmoravpn.firewall.vpnmonitor";
    static constexpr const char* kStoreName = "net.velmoravpn.firewall";
    static constexpr double kFirstRefresh = 1.0;
    static constexpr double kRefreshPeriod = 5.0;

    // Hold the monitor in a shared pointer: its timer and path callbacks hold it weakly.
    static std::shared_ptr<VPNMonitor> make(Dispatcher& dispatcher = systemDispatcher(),
                                            NetworkServices services = linuxNetworkServices());
    VPNMonitor(Dispatcher& dispatcher, NetworkServices services);
    ~VPNMonitor();

    // Set by the owner before start(); called on the monitor's queue with each changed snapshot.
    std::function<void(const InterfaceSnapshot&)> onChange;

    // Opens the store session, starts the path monitor and the timer (first after 1 s, then
    // every 5 s) and schedules one refresh right away. Called once.
    void start();
    // Takes a snapshot and reports it if it changed; runs only on the monitor's queue.
    void refresh();

    // Every IPv4 and IPv6 address by interface, scope suffixes cut off.
    std::map<std::string, std::vector<std::string>> interfaceAddresses();
    // The addresses of the snapshot's primary interface when that is a tunnel, else none.
    static std::vector<std::string> tunnelInterfaceAddresses(const InterfaceSnapshot& snapshot);

    // The last snapshot taken (read on the monitor's queue).
    InterfaceSnapshot currentSnapshot();
    SerialQueue& queue() { return *queue_; }

  private:
    NetworkServices services_;
    std::shared_ptr<SerialQueue> queue_;
    std::unique_ptr<Timer> timer_;
    std::shared_ptr<DynamicStore> store_;
    InterfaceSnapshot current_;
};

}  // namespace velmora
