/*
 * Connects the app model with the blocklist updater, the notifier and the prompt center in both
 * directions. connectAppCoreServices fills the model's service slots with small forwarding
 * lambdas, while the two hosts carry requests from the updater and the notifier back to the model.
 * The hosts hold a plain pointer that stays null until attach, so before that queries answer false
 * or empty and setters do nothing. The lambdas hold references, so the updater, notifier and
 * prompt center must outlive the services and every copy of them.
 */
#include "app/core/AppCoreServices.hpp"

namespace velmora {

bool ModelBlocklistHost::dnsFilteringWanted() const {
    // The qualified name picks the free function that judges a policy; unqualified, the member
    // would hide it.
    return model_ && velmora::dnsFilteringWanted(model_->state().policy);
}

bool ModelBlocklistHost::connected() const { return model_ && model_->state().connected; }

std::vector<DNSListInfo> ModelBlocklistHost::installedLists() const {
    return model_ ? model_->state().dns.lists : std::vector<DNSListInfo>{};
}

void ModelBlocklistHost::refresh(std::function<void()> done) {
    // Without a model the callback runs at once, so a caller waiting on it still continues.
    if (!model_) return done();
    model_->refresh(std::move(done));
}

void ModelNotifierHost::setAppPermission(const std::string& appKey, FlowDirection direction,
                                         RuleAction action) {
    if (model_) model_->setAppPermission(appKey, direction, action);
}

void ModelNotifierHost::setSection(AppSection section) {
    if (model_) model_->setSection(section);
}

void ModelNotifierHost::setSelectedApp(std::optional<std::string> appKey) {
    if (model_) model_->setSelectedApp(std::move(appKey));
}

void ModelNotifierHost::showMainWindow() {
    if (showMainWindow_) showMainWindow_();
}

void connectAppCoreServices(AppModelServices& services, BlocklistManager& updater,
                            Notifier& notifier, PromptCenter& prompts) {
    services.notices.connectionDecided = [&notifier](const ConnectionRecord& record) {
        notifier.notifyBlocked(record);
    };
    services.notices.newApp = [&notifier](const AppProfile& app, NewAppMode mode) {
        notifier.notifyNewApp(app, mode);
    };
    services.notices.appChanged = [&notifier](const AppProfile& app) {
        notifier.notifyAppChanged(app);
    };
    services.notices.newNetwork = [&notifier](const NetworkStatus& status,
                                              const std::optional<NetworkProfile>& profile) {
        // The optional becomes a nullable pointer into the caller's profile, valid only while that
        // profile lives.
        notifier.notifyNewNetwork(status, profile ? &*profile : nullptr);
    };
    services.notices.vpnConnected = [&notifier] { notifier.killSwitchNotified = false; };

    services.prompts.show = [&prompts](const PromptRequest& request) { prompts.show(request); };
    services.prompts.dismiss = [&prompts](const UUID& id) { prompts.dismiss(id); };
    services.prompts.dropAll = [&prompts] { prompts.clear(); };

    services.checkBlocklists = [&updater](bool force, std::function<void()> done) {
        updater.check(force, std::move(done));
    };
    services.startNotifier = [&notifier] { notifier.start(); };
    services.startBlocklistUpdater = [&updater] { updater.start(); };
}

}  // namespace velmora
