#pragma once
// The VPN screen's view state and its edits: the kill-switch mode (Strict asks first), its two
// switches, Lockdown (turning it on asks first), and the recent kill-switch and Lockdown blocks,
// loaded from history when the screen is made and again whenever the VPN state changes. Only
// the newest load's answer is kept: a reply of an older load, or one arriving after the screen
// is gone, is dropped. Main queue only.

#include <functional>
#include <memory>
#include <vector>

#include "app/core/AppModel.hpp"
#include "model/History.hpp"

namespace velmora::protection {

class VPNScreen {
  public:
    // Starts the first load of the recent blocks; `onBlocks` runs each time they change.
    VPNScreen(AppModel& model, std::function<void()> onBlocks = {});
    ~VPNScreen();
    VPNScreen(const VPNScreen&) = delete;
    VPNScreen& operator=(const VPNScreen&) = delete;

    // A pick in the mode control: Strict from another mode only opens the confirmation.
    void pickMode(KillSwitchMode mode);
    void useStrict();
    void closeStrictConfirmation();
    void setAllowsLAN(bool on);
    void setAllowsCaptivePortal(bool on);

    // "Turn on Lockdown…" opens the confirmation; "Turn off Lockdown" acts at once.
    void lockdownButton();
    void turnOnLockdown();
    void closeLockdownConfirmation();

    // The VPN state the blocks were last loaded for changed: load them again.
    void vpnStateChanged();
    void reload();

    bool confirmLockdown = false;
    bool confirmStrict = false;
    const std::vector<HistoryEvent>& leakEvents() const { return leakEvents_; }

  private:
    void changeSettings(const std::function<void(FirewallSettings&)>& edit);

    AppModel& model_;
    std::function<void()> onBlocks_;
    std::vector<HistoryEvent> leakEvents_;
    VPNLinkState loadedFor_;
    // Bumped by every load; a reply carries the number of its load.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace velmora::protection
