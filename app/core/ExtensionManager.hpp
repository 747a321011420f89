#pragma once
// Installs and removes the filtering service and manages its two configurations (the content
// filter and the DNS proxy), reporting the state as an ExtensionStatus. On Linux the service is
// a systemd unit and the configurations a file written through an authorised helper; both are
// reached through the backends given at construction, which tests replace by scriptable fakes.
//
// Every status and every result is delivered on the main queue.

#include <functional>
#include <optional>
#include <string>

#include "app/core/ExtensionStatus.hpp"

namespace velmora {

struct ConfigurationState {
    bool configured = false;
    bool enabled = false;
    friend bool operator==(const ConfigurationState&, const ConfigurationState&) = default;
};

class ExtensionManager {
  public:
    virtual ~ExtensionManager() = default;

    // Set once by the app model at start-up.
    std::function<void(const ExtensionStatus&)> onStatus;
    std::function<void(bool userInitiated)> onActivated;
    std::function<void()> onDeactivated;

    virtual void activate(bool userInitiated) = 0;
    virtual void deactivate() = 0;
    // Delivers `status` to onStatus on the main queue, later, never at once.
    virtual void post(ExtensionStatus status) = 0;

    // unreachable, needsFilterPermission or failed(message).
    virtual void enableFilter(std::function<void(ExtensionStatus)> done) = 0;
    virtual void filterState(std::function<void(ConfigurationState)> done) = 0;
    virtual void dnsProxyState(std::function<void(ConfigurationState)> done) = 0;
    // Nothing on success, the failure's text otherwise.
    virtual void setDNSProxy(bool enabled,
                             std::function<void(std::optional<std::string>)> done) = 0;
    // True when the switched-off configuration was saved.
    virtual void disableFilter(std::function<void(bool)> done) = 0;
    // Never fails.
    virtual void removeConfigurations(std::function<void()> done) = 0;
};

}  // namespace velmora
