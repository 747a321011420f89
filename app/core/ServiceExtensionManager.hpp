#pragma once
// The extension manager over the platform's two backends: the service activation (the systemd
// unit) and the network configurations (the content filter's and the DNS proxy's). It keeps no
// status of its own; every status goes to onStatus, and every asynchronous result to its
// caller, through the main queue it is given, so nothing is ever delivered at once.

#include <functional>
#include <memory>

#include "app/core/ExtensionManager.hpp"
#include "app/core/NetworkConfigurations.hpp"
#include "app/core/ServiceActivation.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

// The service's identifier in requests, and the providers' bundle identifier.
inline constexpr const char* kFilterExtensionIdentifier = "net.velmoravpn.firewall.filter";
inline constexpr const char* kFilterOrganization = "VelmoraVPN";
inline constexpr const char* kFilterConfigurationDescription = "VelmoraVPN Firewall";
inline constexpr const char* kDNSProxyConfigurationDescription = "VelmoraVPN Firewall DNS";
// Shown through the platform wording table ("Restart your computer ..." on Linux).
inline constexpr const char* kRestartToFinishInstallingMessage =
    "Restart your Mac to finish installing the firewall.";

class ServiceExtensionManager final : public ExtensionManager {
  public:
    // `runsFromInstallPrefix` tells whether this copy of the app may install the service.
    ServiceExtensionManager(Queue& mainQueue, std::shared_ptr<ServiceActivation> activation,
                            std::shared_ptr<NetworkConfigurations> configurations,
                            std::function<bool()> runsFromInstallPrefix);
    ~ServiceExtensionManager() override;

    void activate(bool userInitiated) override;
    void deactivate() override;
    void post(ExtensionStatus status) override;

    void enableFilter(std::function<void(ExtensionStatus)> done) override;
    void filterState(std::function<void(ConfigurationState)> done) override;
    void dnsProxyState(std::function<void(ConfigurationState)> done) override;
    void setDNSProxy(bool enabled, std::function<void(std::optional<std::string>)> done) override;
    void disableFilter(std::function<void(bool)> done) override;
    void removeConfigurations(std::function<void()> done) override;

    // Whether the last activation from the install prefix came from a user action.
    bool userInitiated() const { return userInitiated_; }
    // Whether a deactivation request is in flight.
    bool deactivationPending() const { return deactivationRequest_ != nullptr; }

  private:
    using Request = std::shared_ptr<const ServiceRequest>;
    ServiceRequestEvents eventsFor(Request request);
    void requestFinished(const Request& request, ServiceRequestResult result);
    void requestFailed(const Request& request, const ServiceRequestError& error);
    // Runs `deliver` on the main queue later, unless the manager is gone by then.
    void later(std::function<void()> deliver);

    Queue& main_;
    std::shared_ptr<ServiceActivation> activation_;
    std::shared_ptr<NetworkConfigurations> configurations_;
    std::function<bool()> runsFromInstallPrefix_;
    Request deactivationRequest_;
    bool userInitiated_ = false;
    // Expires with the manager, so that late platform events and queued deliveries do nothing.
    std::shared_ptr<ServiceExtensionManager*> self_;
};

}  // namespace velmora
