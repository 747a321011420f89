#pragma once
// Tells the user about connections blocked by the kill switch or a rule, apps that connect for
// the first time, apps whose code changed and new networks without a profile of their own:
// each notice gated by the user's switches and throttled per key, with action buttons whose
// responses become a permission change or a jump to the right screen. Main queue only.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/core/AppSection.hpp"
#include "app/core/NotificationCenter.hpp"
#include "app/core/PreferenceStore.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/NetworkProfile.hpp"
#include "model/ObservedState.hpp"
#include "model/Settings.hpp"
#include "platform/base/Clock.hpp"

namespace velmora {

// What the notifier's responses need of the app model and the window.
class NotifierHost {
  public:
    virtual ~NotifierHost() = default;
    virtual void setAppPermission(const std::string& appKey, FlowDirection direction,
                                  RuleAction action) = 0;
    virtual void setSection(AppSection section) = 0;
    virtual void setSelectedApp(std::optional<std::string> appKey) = 0;
    // Brings the app and its main window to the front.
    virtual void showMainWindow() = 0;
};

class Notifier {
  public:
    Notifier(NotificationCenter& center, PreferenceStore& preferences, Clock& clock,
             NotifierHost& host)
        : center_(center), preferences_(preferences), clock_(clock), host_(host) {}

    // Registers the categories and takes the responses. Once, at the model's start.
    void start();
    void notifyBlocked(const ConnectionRecord& record);
    void notifyNewApp(const AppProfile& app, NewAppMode mode);
    void notifyAppChanged(const AppProfile& app);
    void notifyNewNetwork(const NetworkStatus& status, const NetworkProfile* profile);
    void requestAuthorization(std::function<void()> done = {});
    void handleResponse(const NotificationResponse& response);

    // Cleared by the live mirror when the VPN is reported connected again.
    bool killSwitchNotified = false;

  private:
    void post(const std::string& key, double interval, NotificationContent content);
    bool preference(const char* key, bool fallback) const;

    NotificationCenter& center_;
    PreferenceStore& preferences_;
    Clock& clock_;
    NotifierHost& host_;
    std::map<std::string, double> lastByKey_;
};

}  // namespace velmora
