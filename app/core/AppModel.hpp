#pragma once
// The app's single model: it mirrors the filtering service, keeps the installation state and
// the main window's navigation, sends every command of the screens and shows their outcome as
// toasts, samples throughput and relays the VPN and network hints. Everything runs on the main
// queue; work that waits on the service or the extension manager continues in a callback on
// that queue. Observers learn which field changed after each step.
//
//   AppModel model(services);   // reads the onboarding flag, starts nothing
//   model.start();              // callbacks, activation check, connection, timers, observers

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AppModelServices.hpp"
#include "app/core/AppState.hpp"
#include "app/core/DerivedViews.hpp"
#include "app/core/Throughput.hpp"

namespace velmora {

class AppModel {
  public:
    using Done = std::function<void()>;
    using ResultDone = std::function<void(const CommandResult&)>;

    explicit AppModel(AppModelServices services);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    const AppState& state() const { return state_; }
    const AppModelServices& services() const { return services_; }
    Date now() const { return Date{services_.clock->now()}; }
    // Called after every change, once per changed field.
    void observe(std::function<void(ModelField)> observer);

    // Derived values at the current time.
    FirewallState firewallState() const { return velmora::firewallState(state_, now()); }
    std::string statusHeadline() const;

    // Window state, written by the screens and the shell.
    void setSection(AppSection section);
    void setSearchText(std::string text);
    void setSelectedConnection(std::optional<UUID> id);
    void setSelectedApp(std::optional<std::string> appKey);
    void setOnboarded(bool onboarded);
    // The DNS screen edits the settings in place before it sends them with setDNS.
    void setPolicyDNS(DNSSettings dns);
    // Settings screens change the settings in place before they send them with sendSettings.
    void setPolicySettings(FirewallSettings settings);
    // Hand-offs between screens: the first taker receives the request and clears it.
    void requestSearchFocus();
    bool takeSearchFocusRequest();
    void requestNewRule(std::string appKey);
    std::optional<std::string> takeNewRuleRequest();

    // Start-up and the connection's life (AppModelLifecycle.cpp).
    void start();
    void handleConnected();
    void handleDisconnected();
    void refreshExtensionStatus(Done done = {});

    // The mirror and what follows a refresh (AppModelMirror.cpp).
    void refresh(Done done = {});
    void apply(const LiveDelta& delta);
    void sampleThroughput();
    void locateVPNApp();
    void handleVPNState(const std::string& announcement);
    void sendNetworkHintIfNeeded();
    void setDNSProxy(Done done = {});
    void applyPendingNewAppMode();

    // The command channel and the senders (AppModelCommands.cpp).
    void send(FilterCommand command, bool quiet, ResultDone done = {});
    void showToast(std::string message, Tone tone);
    void sendSettings(FirewallSettings settings, ResultDone done = {});
    void pauseAppRules(std::optional<double> seconds);
    void resumeAppRules();
    void setLockdown(bool on);
    void setAppPermission(const std::string& appKey, FlowDirection direction,
                          std::optional<RuleAction> action);
    std::optional<RuleAction> appRuleAction(const std::string& appKey,
                                            FlowDirection direction) const;
    void blockDestination(const ConnectionRecord& record);
    void allowDestination(const ConnectionRecord& record);
    void assignNetwork(std::string id, std::string profileID, std::optional<std::string> name,
                       ResultDone done = {});
    void forgetNetwork(std::string id, ResultDone done = {});
    void sendVPNHint(std::string state, std::optional<std::string> proto,
                     std::optional<std::string> server, ResultDone done = {});
    void sendNetworkHint(const PhysicalNetwork& network, std::string gatewayMAC,
                         ResultDone done = {});
    void setDNS(DNSSettings dns, bool updateLists, Done done = {});
    void updateProfiles(std::optional<std::vector<NetworkProfile>> profiles,
                        std::optional<bool> enabled, std::optional<std::string> newNetworkProfile,
                        Done done = {});
    void openVPNApp();
    // The commands the screens send without a sender of their own, each with its quiet flag.
    void upsertRule(FirewallRule rule, ResultDone done = {});
    void deleteRule(UUID id, ResultDone done = {});
    void markReviewed(std::string appKey, ResultDone done = {});
    void trustChangedApp(std::string appKey, ResultDone done = {});
    void replaceRules(std::vector<FirewallRule> rules, RuleProvenance provenance,
                      ResultDone done = {});
    void resetToDefaults(ResultDone done = {});
    void restoreConnectivity(ResultDone done = {});
    void clearHistory(ResultDone done = {});

    // Plain fields, readable for tests and the benchmark.
    const ThroughputWindow& throughputWindow() const { return throughput_; }
    const std::optional<PhysicalNetwork>& lastHint() const { return lastHint_; }
    bool started() const { return started_; }

  private:
    void changed(ModelField field);
    void changed(const FieldSet& fields);
    void setExtStatus(ExtensionStatus status);
    void setConnected(bool connected);
    void reconnectTick();
    void activationFinished(bool userInitiated);
    void deactivationFinished();
    void sendDestinationRule(const ConnectionRecord& record, RuleAction action);
    void readDNSProxyState(Done done);
    // Wraps a callback so that it does nothing once the model is gone.
    template <class F>
    auto guarded(F f) {
        return [life = std::weak_ptr<int>(life_), f = std::move(f)](auto&&... args) mutable {
            if (life.expired()) return;
            f(std::forward<decltype(args)>(args)...);
        };
    }

    AppModelServices services_;
    AppState state_;
    std::vector<std::function<void(ModelField)>> observers_;

    std::unique_ptr<Timer> networkTimer_;
    std::optional<PhysicalNetwork> lastHint_;
    Date lastHintSent_{-1e18};  // the distant past
    ThroughputWindow throughput_;
    std::unique_ptr<Timer> retryTimer_;
    std::unique_ptr<Timer> sampleTimer_;
    bool started_ = false;

    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace velmora
