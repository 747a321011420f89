/*
 * Turns events from the filtering service into desktop notices and the user's answers into actions
 * on the host. Each notify method decides whether its event deserves a notice, then hands the text
 * and a throttle key to post, which drops repeats that come too soon. The userInfo stored with a
 * notice comes back in the response, where handleResponse uses it to find the app or screen. start
 * must run first, since it registers the categories and the response handler.
 */
#include "app/core/Notifier.hpp"

#include "app/core/ModelLabels.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "model/UUID.hpp"

namespace velmora {

void Notifier::start() {
    // The identifiers must match the strings handleResponse compares; "review" has no case of its
    // own there and takes the path that opens the window.
    const NotificationAction block{"block", "Block", false};
    const NotificationAction review{"review", "Review", true};
    const NotificationAction allow{"allow", "Allow", false};
    center_.setCategories({
        {"newAppAllowed", {block, review}},
        {"newAppBlocked", {allow, review}},
        {"general", {review}},
    });
    // The handler captures this, so the notifier must outlive any response the center can still
    // deliver.
    center_.setResponseHandler([this](const NotificationResponse& response) {
        handleResponse(response);
    });
}

bool Notifier::preference(const char* key, bool fallback) const {
    return preferences_.boolValue(key).value_or(fallback);
}

// A dropped notice leaves the stored time alone, so steady repeats cannot postpone the next one
// for ever. With an interval of 600 and a notice at 1000, a call at 1500 is dropped and one at
// 1600 goes out.
void Notifier::post(const std::string& key, double interval, NotificationContent content) {
    const double now = clock_.now();
    if (auto last = lastByKey_.find(key); last != lastByKey_.end() && now - last->second < interval) {
        return;
    }
    lastByKey_[key] = now;
    // A fresh identifier for each notice keeps it distinct from earlier ones; throttling relies on
    // the key alone.
    center_.add(UUID::random().string(), content);
}

void Notifier::notifyBlocked(const ConnectionRecord& record) {
    if (record.verdict != Verdict::blocked) return;
    if (record.stage == std::optional<std::string>("killSwitch")) {
        // The flag allows one notice until it is cleared, however many connections are held.
        // Blocks at this stage return here and never reach the per-app notice below.
        if (killSwitchNotified || !preference(prefkeys::notifyKillSwitch, true)) return;
        killSwitchNotified = true;
        post("ks", 300,
             {"Kill switch is holding your traffic",
              "VelmoraVPN isn't connected, so internet connections are blocked. Connect "
              "VelmoraVPN to carry on.",
              "general",
              {}});
        return;
    }
    // Off unless the user turns it on, and limited to blocks made by a rule or temporary rule; a
    // block without a stage is not announced.
    if (!preference(prefkeys::notifyBlocked, false) || !record.stage ||
        (*record.stage != "rule" && *record.stage != "temporaryRule")) {
        return;
    }
    const char* way = record.direction == FlowDirection::inbound ? "From" : "to";
    post("blocked:" + record.appKey, 600,
         {"Blocked " + record.appName,
          std::string(way) + " " + displayDestination(record) + ". " + record.reason,
          "general",
          {{"appKey", record.appKey}}});
}

void Notifier::notifyNewApp(const AppProfile& app, NewAppMode mode) {
    // In ask mode no notice is posted from here, whatever the preference says.
    if (!preference(prefkeys::notifyNewApps, true) || mode == NewAppMode::ask) return;
    const AppIdentity& identity = app.identity;
    NotificationContent content;
    if (mode == NewAppMode::block) {
        content = {identity.displayName + " was blocked",
                   "New apps are blocked until you allow them.", "newAppBlocked", {}};
    } else {
        content = {identity.displayName + " connected for the first time",
                   "It's allowed. Block it here or review it in the firewall.", "newAppAllowed",
                   {}};
    }
    content.userInfo["appKey"] = identity.key;
    post("new:" + identity.key, 3600, std::move(content));
}

// No preference is read here; only the throttle limits this notice, once per app in 3600.
void Notifier::notifyAppChanged(const AppProfile& app) {
    const AppIdentity& identity = app.identity;
    post("changed:" + identity.key, 3600,
         {identity.displayName + " has changed",
          "Its signature or code is different from when you made its rules. Its permissions are "
          "on hold until you review it.",
          "general",
          {{"appKey", identity.key}}});
}

void Notifier::notifyNewNetwork(const NetworkStatus& status, const NetworkProfile* profile) {
    // The fingerprint is the throttle key and the profile gives the text its name, so without
    // either there is no notice.
    if (!status.fingerprint || !profile) return;
    post("net:" + *status.fingerprint, 86400,
         {"New network: using the " + profile->name + " profile",
          status.networkName.value_or("This network") +
              " isn't one you've chosen a profile for, so it's treated as " + profile->name +
              ". Change it in Networks.",
          "general",
          {{"section", "networks"}}});
}

void Notifier::requestAuthorization(std::function<void()> done) {
    // `done` may be empty, as it is by default, so the center gets a wrapper that can always be
    // called.
    center_.requestAuthorization([done = std::move(done)] {
        if (done) done();
    });
}

void Notifier::handleResponse(const NotificationResponse& response) {
    std::optional<std::string> appKey;
    std::optional<std::string> section;
    if (auto it = response.userInfo.find("appKey"); it != response.userInfo.end()) appKey = it->second;
    if (auto it = response.userInfo.find("section"); it != response.userInfo.end()) section = it->second;

    const std::string& action = response.actionIdentifier;
    // The buttons act without opening the window and change outbound permission only; without an
    // app key they do nothing.
    if (action == "block" || action == "allow") {
        if (appKey) {
            host_.setAppPermission(*appKey, FlowDirection::outbound,
                                   action == "block" ? RuleAction::block : RuleAction::allow);
        }
        return;
    }
    if (section == std::optional<std::string>("networks")) {
        host_.setSection(AppSection::networks);
    } else {
        // Without an app key, as in the kill switch notice, this clears the selection and leads to
        // the VPN screen. The section is set before the window is shown, so it opens on the right
        // screen.
        host_.setSelectedApp(appKey);
        host_.setSection(appKey ? AppSection::apps : AppSection::vpn);
    }
    host_.showMainWindow();
}

}  // namespace velmora
