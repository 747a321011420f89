/*
 * Turns service requests and configuration changes into statuses and callbacks on the main queue.
 * activate and deactivate submit a request whose events return through requestFinished or
 * requestFailed, which recognise a deactivation by comparing with deactivationRequest_. The
 * methods that change a configuration load it first, edit the loaded copy and save that, so
 * settings they don't touch are kept. Statuses and done results pass through later, so they arrive
 * after the call that caused them. The self_ token guards platform callbacks and queued deliveries
 * against a manager that is gone.
 */
#include "app/core/ServiceExtensionManager.hpp"

#include <utility>

#include "model/PlatformWording.hpp"

namespace velmora {
namespace {

using Kind = ExtensionStatus::Kind;

ExtensionStatus statusForFilterError(const ConfigurationError& error) {
    // The code is compared only within the configuration domain, since the same number may mean
    // something else in another. Other errors keep their own message.
    if (error.domain == ConfigurationError::Domain::configuration &&
        error.code == kConfigurationPermissionDenied) {
        return ExtensionStatus::of(Kind::needsFilterPermission);
    }
    return ExtensionStatus::failed(error.message);
}

// Used by enableFilter only when the loaded configuration has no provider yet.
FilterProviderConfiguration newFilterProviderConfiguration() {
    FilterProviderConfiguration provider;
    provider.filterSockets = true;
    provider.filterPackets = false;
    provider.filterDataProviderBundleIdentifier = kFilterExtensionIdentifier;
    provider.organization = kFilterOrganization;
    return provider;
}

}  // namespace

// The queue is held by reference and must outlive the manager, while the two backends are shared.
// self_ wraps a plain pointer: it shows that the manager exists but does not keep it alive.
ServiceExtensionManager::ServiceExtensionManager(
    Queue& mainQueue, std::shared_ptr<ServiceActivation> activation,
    std::shared_ptr<NetworkConfigurations> configurations,
    std::function<bool()> runsFromInstallPrefix)
    : main_(mainQueue),
      activation_(std::move(activation)),
      configurations_(std::move(configurations)),
      runsFromInstallPrefix_(std::move(runsFromInstallPrefix)),
      self_(std::make_shared<ServiceExtensionManager*>(this)) {}

// self_ is the last member declared and so the first destroyed: the weak tokens expire before the
// other members go.
ServiceExtensionManager::~ServiceExtensionManager() = default;

void ServiceExtensionManager::later(std::function<void()> deliver) {
    // The token is checked when the queued work runs, not when it is queued, because the manager
    // may be destroyed in between. In that case the delivery is dropped and the caller's callback
    // does not run.
    main_.async([alive = std::weak_ptr(self_), deliver = std::move(deliver)] {
        if (alive.lock()) deliver();
    });
}

void ServiceExtensionManager::post(ExtensionStatus status) {
    later([this, status = std::move(status)] {
        // onStatus is read at delivery, so a handler set after post but before the queue runs
        // still gets the status.
        if (onStatus) onStatus(status);
    });
}

void ServiceExtensionManager::activate(bool userInitiated) {
    // A missing check counts as a refusal. Returning before userInitiated_ is set leaves the value
    // of the last activation that was really submitted.
    if (!runsFromInstallPrefix_ || !runsFromInstallPrefix_()) {
        post(ExtensionStatus::of(Kind::notInApplications));
        return;
    }
    // Kept until the request finishes, when requestFinished hands it to onActivated.
    userInitiated_ = userInitiated;
    // An activation the user did not start shows no installing status.
    if (userInitiated) post(ExtensionStatus::of(Kind::installing));
    auto request = std::make_shared<const ServiceRequest>(
        ServiceRequest{ServiceRequest::Action::activate, kFilterExtensionIdentifier});
    activation_->submit(request, eventsFor(request));
}

void ServiceExtensionManager::deactivate() {
    auto request = std::make_shared<const ServiceRequest>(
        ServiceRequest{ServiceRequest::Action::deactivate, kFilterExtensionIdentifier});
    // Stored before submit, so that an event arriving during that call is already recognised as
    // the deactivation's.
    deactivationRequest_ = request;
    activation_->submit(request, eventsFor(request));
}

// Each handler tests the token before it touches the manager. The finished and failed handlers
// also hold the request itself, because requests are told apart by pointer: two deactivations
// would carry equal contents.
ServiceRequestEvents ServiceExtensionManager::eventsFor(Request request) {
    std::weak_ptr<ServiceExtensionManager*> alive = self_;
    ServiceRequestEvents events;
    events.needsUserApproval = [this, alive] {
        if (alive.lock()) post(ExtensionStatus::of(Kind::needsApproval));
    };
    events.finished = [this, alive, request](ServiceRequestResult result) {
        if (alive.lock()) requestFinished(request, result);
    };
    events.failed = [this, alive, request](const ServiceRequestError& error) {
        if (alive.lock()) requestFailed(request, error);
    };
    return events;
}

void ServiceExtensionManager::requestFinished(const Request& request, ServiceRequestResult result) {
    if (request == deactivationRequest_) {
        deactivationRequest_.reset();
        // post only queues the status, so onDeactivated below runs before onStatus receives
        // notInstalled. The pending request is cleared earlier still, so deactivationPending is
        // already false in both.
        post(ExtensionStatus::of(Kind::notInstalled));
        if (onDeactivated) onDeactivated();
        return;
    }
    // Only activations get this far. One that waits for a restart is reported as a failure with
    // that message, and onActivated is not called.
    if (result == ServiceRequestResult::willCompleteAfterReboot) {
        post(ExtensionStatus::failed(linuxWording(kRestartToFinishInstallingMessage)));
        return;
    }
    // No status here: the model enables the filter configuration and connects.
    if (onActivated) onActivated(userInitiated_);
}

void ServiceExtensionManager::requestFailed(const Request& request,
                                            const ServiceRequestError& error) {
    // Cleared ahead of the early return below, so a cancelled deactivation also stops counting as
    // pending.
    if (request == deactivationRequest_) deactivationRequest_.reset();
    if (error.domain == ServiceRequestError::Domain::activation &&
        error.code == kServiceRequestCancelled) {
        return;  // the user dismissed the dialog: the status stays as it was
    }
    post(ExtensionStatus::failed(error.message));
}

void ServiceExtensionManager::enableFilter(std::function<void(ExtensionStatus)> done) {
    // finish uses the manager to reach the main queue, so the callbacks below must check the token
    // before they call it.
    auto finish = [this, done = std::move(done)](ExtensionStatus status) {
        later([done, status = std::move(status)] { done(status); });
    };
    std::weak_ptr<ServiceExtensionManager*> alive = self_;
    configurations_->loadFilter([this, alive, finish](FilterConfiguration configuration,
                                                      std::optional<ConfigurationError> error) {
        if (!alive.lock()) return;
        if (error) return finish(statusForFilterError(*error));
        // An existing provider configuration is kept as the machine has it.
        if (!configuration.providerConfiguration) {
            configuration.providerConfiguration = newFilterProviderConfiguration();
        }
        configuration.localizedDescription = kFilterConfigurationDescription;
        configuration.enabled = true;
        configurations_->saveFilter(std::move(configuration),
                                    [alive, finish](std::optional<ConfigurationError> error) {
                                        if (!alive.lock()) return;
                                        // A successful save gives unreachable, since nothing here
                                        // has contacted the service yet.
                                        finish(error ? statusForFilterError(*error)
                                                     : ExtensionStatus::of(Kind::unreachable));
                                    });
    });
}

void ServiceExtensionManager::filterState(std::function<void(ConfigurationState)> done) {
    std::weak_ptr<ServiceExtensionManager*> alive = self_;
    configurations_->loadFilter(
        [this, alive, done = std::move(done)](FilterConfiguration configuration,
                                              std::optional<ConfigurationError> error) {
            if (!alive.lock()) return;
            ConfigurationState state;
            // The fields are, in order, whether a provider is installed and whether it is enabled.
            // After a failed load the state keeps its defaults, and done is not told of the error.
            if (!error)
                state = {configuration.providerConfiguration.has_value(), configuration.enabled};
            later([done, state] { done(state); });
        });
}

void ServiceExtensionManager::dnsProxyState(std::function<void(ConfigurationState)> done) {
    std::weak_ptr<ServiceExtensionManager*> alive = self_;
    configurations_->loadDNSProxy(
        [this, alive, done = std::move(done)](DNSProxyConfiguration configuration,
                                              std::optional<ConfigurationError> error) {
            if (!alive.lock()) return;
            ConfigurationState state;
            // Read the same way as in filterState, with the provider protocol showing that the
            // proxy is installed.
            if (!error) state = {configuration.providerProtocol.has_value(), configuration.enabled};
            later([done, state] { done(state); });
        });
}

void ServiceExtensionManager::setDNSProxy(bool enabled,
                                          std::function<void(std::optional<std::string>)> done) {
    // An empty result means success; otherwise it holds the error's message.
    auto finish = [this, done = std::move(done)](std::optional<std::string> failure) {
        later([done, failure = std::move(failure)] { done(failure); });
    };
    std::weak_ptr<ServiceExtensionManager*> alive = self_;
    configurations_->loadDNSProxy([this, alive, enabled, finish](
                                      DNSProxyConfiguration configuration,
                                      std::optional<ConfigurationError> error) {
        if (!alive.lock()) return;
        if (error) return finish(error->message);
        // Switching off what was never installed: nothing to save.
        if (!enabled && !configuration.providerProtocol) return finish(std::nullopt);
        // With no protocol, control gets here only when switching on, because switching off has
        // returned above. An existing protocol is kept and just the description and the enabled
        // flag change.
        if (!configuration.providerProtocol) {
            configuration.providerProtocol = DNSProxyProviderProtocol{kFilterExtensionIdentifier};
        }
        configuration.localizedDescription = kDNSProxyConfigurationDescription;
        configuration.enabled = enabled;
        configurations_->saveDNSProxy(
            std::move(configuration), [alive, finish](std::optional<ConfigurationError> error) {
                if (!alive.lock()) return;
                finish(error ? std::optional<std::string>(error->message) : std::nullopt);
            });
    });
}

void ServiceExtensionManager::disableFilter(std::function<void(bool)> done) {
    auto finish = [this, done = std::move(done)](bool saved) {
        later([done, saved] { done(saved); });
    };
    std::weak_ptr<ServiceExtensionManager*> alive = self_;
    configurations_->loadFilter([this, alive, finish](FilterConfiguration configuration,
                                                      std::optional<ConfigurationError> error) {
        if (!alive.lock()) return;
        // A failed load and a failed save both reach the caller as false, with no reason given.
        if (error) return finish(false);
        configuration.enabled = false;  // the provider configuration stays in place
        configurations_->saveFilter(std::move(configuration),
                                    [alive, finish](std::optional<ConfigurationError> error) {
                                        if (alive.lock()) finish(!error);
                                    });
    });
}

void ServiceExtensionManager::removeConfigurations(std::function<void()> done) {
    // Four steps, always all of them, in this order; each one's failure is ignored.
    std::weak_ptr<ServiceExtensionManager*> alive = self_;
    // The steps are nested so that each starts only when the one before has reported back: load
    // filter, remove filter, load DNS proxy, remove DNS proxy. The error arguments are unnamed
    // because no step depends on them.
    configurations_->loadFilter([this, alive, done = std::move(done)](
                                    FilterConfiguration, std::optional<ConfigurationError>) {
        if (!alive.lock()) return;
        configurations_->removeFilter([this, alive, done](std::optional<ConfigurationError>) {
            if (!alive.lock()) return;
            configurations_->loadDNSProxy(
                [this, alive, done](DNSProxyConfiguration, std::optional<ConfigurationError>) {
                    if (!alive.lock()) return;
                    configurations_->removeDNSProxy(
                        [this, alive, done](std::optional<ConfigurationError>) {
                            // Reached after the last removal whether or not the steps succeeded,
                            // so done means that all were tried. If the manager goes away midway,
                            // the chain stops there and done is not called.
                            if (alive.lock()) later(done);
                        });
                });
        });
    });
}

}  // namespace velmora
