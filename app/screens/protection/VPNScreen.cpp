/*
 * Keeps the VPN screen's confirmation flags and its recent blocks, and passes edits to the app
 * model. Settings edits go through changeSettings, while Lockdown has its own model call. Loads
 * are numbered by a shared counter that each reply is checked against.
 */
#include "app/screens/protection/VPNScreen.hpp"

#include "app/screens/protection/VPNTexts.hpp"

namespace velmora::protection {

VPNScreen::VPNScreen(AppModel& model, std::function<void()> onBlocks)
    : model_(model), onBlocks_(std::move(onBlocks)), loadedFor_(model.state().vpn.state) {
    reload();
}

VPNScreen::~VPNScreen() {
    ++*generation_;
}

void VPNScreen::changeSettings(const std::function<void(FirewallSettings&)>& edit) {
    // Edits a copy of all the settings, so the other fields travel with their present values. The
    // model gets it first, because sending moves the copy away.
    FirewallSettings settings = model_.state().policy.settings;
    edit(settings);
    model_.setPolicySettings(settings);
    model_.sendSettings(std::move(settings));
}

void VPNScreen::pickMode(KillSwitchMode mode) {
    // Compares with the main setting, not with a profile's override.
    if (mode == KillSwitchMode::strict &&
        model_.state().policy.settings.killSwitch != KillSwitchMode::strict) {
        confirmStrict = true;
        return;
    }
    changeSettings([mode](FirewallSettings& s) { s.killSwitch = mode; });
}

void VPNScreen::useStrict() {
    confirmStrict = false;
    changeSettings([](FirewallSettings& s) { s.killSwitch = KillSwitchMode::strict; });
}

void VPNScreen::closeStrictConfirmation() {
    confirmStrict = false;
}

void VPNScreen::setAllowsLAN(bool on) {
    changeSettings([on](FirewallSettings& s) { s.killSwitchAllowsLAN = on; });
}

void VPNScreen::setAllowsCaptivePortal(bool on) {
    changeSettings([on](FirewallSettings& s) { s.killSwitchAllowsCaptivePortal = on; });
}

void VPNScreen::lockdownButton() {
    if (model_.state().policy.settings.lockdown) {
        model_.setLockdown(false);
    } else {
        confirmLockdown = true;
    }
}

void VPNScreen::turnOnLockdown() {
    confirmLockdown = false;
    model_.setLockdown(true);
}

void VPNScreen::closeLockdownConfirmation() {
    confirmLockdown = false;
}

void VPNScreen::vpnStateChanged() {
    const VPNLinkState now = model_.state().vpn.state;
    if (now == loadedFor_) return;
    // Noted before loading, so a repeated signal for the same state starts no second load.
    loadedFor_ = now;
    reload();
}

void VPNScreen::reload() {
    FilterLink* link = model_.services().link;
    if (!link) return;
    const std::uint64_t mine = ++*generation_;
    std::weak_ptr<std::uint64_t> generation = generation_;
    link->query(leakQuery(), [this, generation, mine](HistoryResult result) {
        auto current = generation.lock();
        // Must come before any member is touched, since the screen may no longer exist. With loads
        // 1 and 2 under way the count is 2, so reply 1 is dropped.
        if (!current || *current != mine) return;  // a newer load, or the screen is gone
        leakEvents_ = std::move(result.events);
        if (onBlocks_) onBlocks_();
    });
}

}  // namespace velmora::protection
