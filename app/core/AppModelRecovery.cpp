// The recovery actions that work on the service's installation and configurations rather than
// through the service, so they still help while it is not answering.
#include "app/core/AppModel.hpp"
#include "model/PlatformWording.hpp"

namespace velmora {
namespace {

constexpr const char* kTurnOffRefused =
    "macOS didn't let the filter be switched off. Try System Settings \u203A Network \u203A "
    "Filters.";
constexpr const char* kRemoving =
    "The filter is being removed. You can now move the app to the Bin.";

using Kind = ExtensionStatus::Kind;

}  // namespace

void AppModel::turnFirewallOff(Done done) {
    ExtensionManager* manager = services_.extensions;
    if (!manager) {
        if (done) done();
        return;
    }
    // The proxy first: DNS filtering must not outlive the filter it belongs to.
    manager->setDNSProxy(false, guarded([this, done](std::optional<std::string> failure) {
        if (failure) showDNSProxyFailure(false, *failure);
        services_.extensions->disableFilter(guarded([this, done](bool saved) {
            if (saved) {
                setExtStatus(ExtensionStatus::of(Kind::filterDisabled));
            } else {
                showToast(linuxWording(kTurnOffRefused, services_.installPrefix), Tone::danger);
            }
            readDNSProxyState(done);
        }));
    }));
}

void AppModel::reactivateFilter() {
    if (services_.extensions) services_.extensions->activate(true);
}

void AppModel::removeFilter(Done done) {
    ExtensionManager* manager = services_.extensions;
    if (!manager) {
        if (done) done();
        return;
    }
    manager->removeConfigurations(guarded([this, done] {
        services_.extensions->deactivate();
        // Shown once the request is submitted; the removal itself finishes later.
        showToast(linuxWording(kRemoving, services_.installPrefix), Tone::secure);
        if (done) done();
    }));
}

}  // namespace velmora
