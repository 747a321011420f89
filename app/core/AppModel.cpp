/*
 * Holds the model's state and the setters that screens and other model code use to change it. A
 * typical setter compares the new value, stores it and then calls changed, which runs the
 * observers synchronously, so they already see the new state. The hand-off requests work as
 * one-shot values: one screen stores a request and the first taker clears it.
 */
#include "app/core/AppModel.hpp"

namespace velmora {

AppModel::AppModel(AppModelServices services) : services_(std::move(services)) {
    // now() reads the clock from services_, which the initializer list has already filled.
    state_ = AppState::initial(now());
    if (services_.preferences) {
        // A missing flag counts as not onboarded.
        state_.onboarded = services_.preferences->boolValue(prefkeys::onboarded).value_or(false);
    }
}

AppModel::~AppModel() {
    // Callbacks already handed out find the model gone.
    life_.reset();
}

void AppModel::observe(std::function<void(ModelField)> observer) {
    observers_.push_back(std::move(observer));
}

void AppModel::changed(ModelField field) {
    // Observers run in order of registration. One must not register another from inside its call,
    // since growing the vector would invalidate this loop.
    for (const auto& observer : observers_) observer(field);
}

void AppModel::changed(const FieldSet& fields) {
    fields.forEach([this](ModelField field) { changed(field); });
}

std::string AppModel::statusHeadline() const {
    return velmora::statusHeadline(
        state_, HeadlineContext{now(), services_.calendar, services_.installPrefix});
}

void AppModel::setSection(AppSection section) {
    // An equal value ends here, so an observer that writes the same value back starts no loop.
    if (state_.section == section) return;
    state_.section = section;
    changed(ModelField::section);
}

void AppModel::setSearchText(std::string text) {
    if (state_.searchText == text) return;
    state_.searchText = std::move(text);
    changed(ModelField::searchText);
}

void AppModel::setSelectedConnection(std::optional<UUID> id) {
    if (state_.selectedConnection == id) return;
    state_.selectedConnection = id;
    changed(ModelField::selectedConnection);
}

void AppModel::setSelectedApp(std::optional<std::string> appKey) {
    if (state_.selectedApp == appKey) return;
    state_.selectedApp = std::move(appKey);
    changed(ModelField::selectedApp);
}

void AppModel::setOnboarded(bool onboarded) {
    if (state_.onboarded == onboarded) return;
    state_.onboarded = onboarded;
    changed(ModelField::onboarded);
}

void AppModel::setPolicyDNS(DNSSettings dns) {
    // Changes only the local copy and notifies even for equal settings; setDNS does the sending.
    state_.policy.dns = std::move(dns);
    changed(ModelField::policy);
}

void AppModel::requestSearchFocus() {
    state_.searchFocusRequested = true;
    changed(ModelField::handoffs);
}

bool AppModel::takeSearchFocusRequest() {
    if (!state_.searchFocusRequested) return false;
    state_.searchFocusRequested = false;
    changed(ModelField::handoffs);
    return true;
}

void AppModel::requestNewRule(std::string appKey) {
    state_.newRuleForApp = std::move(appKey);
    changed(ModelField::handoffs);
}

std::optional<std::string> AppModel::takeNewRuleRequest() {
    auto request = std::move(state_.newRuleForApp);
    // A moved-from optional still holds a value, so without this reset the request would be taken
    // twice.
    state_.newRuleForApp.reset();
    if (request) changed(ModelField::handoffs);
    return request;
}

void AppModel::setExtStatus(ExtensionStatus status) {
    if (state_.extStatus == status) return;
    state_.extStatus = std::move(status);
    changed(ModelField::extStatus);
}

void AppModel::setConnected(bool connected) {
    if (state_.connected == connected) return;
    state_.connected = connected;
    changed(ModelField::connected);
}

}  // namespace velmora
