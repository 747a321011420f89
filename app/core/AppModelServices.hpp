#pragma once
// What the app model works with: the main queue and clock of the dispatch layer, the link to
// the filtering service, the extension manager, the preferences, the physical-network reader,
// the VPN client's announcements, and the few desktop and sibling services it calls. Every
// callback here is called on the main queue; any function left empty is skipped.

#include <functional>
#include <optional>
#include <string>

#include "app/core/ExtensionManager.hpp"
#include "app/core/FilterLink.hpp"
#include "app/core/LiveMirror.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/PreferenceStore.hpp"
#include "app/core/VPNStateSource.hpp"
#include "filter/identity/PhysicalNetwork.hpp"
#include "filter/engine/UntilText.hpp"
#include "platform/base/Clock.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

// The prompt queue's side of the connection: requests and withdrawals from the service, and
// the drop of every queued request (and the panel) when the connection is lost.
struct PromptHandlers {
    std::function<void(const PromptRequest&)> show;
    std::function<void(const UUID&)> dismiss;
    std::function<void()> dropAll;
};

struct AppModelServices {
    Queue* mainQueue = nullptr;
    Clock* clock = nullptr;
    FilterLink* link = nullptr;
    ExtensionManager* extensions = nullptr;
    PreferenceStore* preferences = nullptr;
    VPNStateSource* vpnState = nullptr;  // none: no announcements are heard

    // The physical network in use (PhysicalNetwork::current over the system's store).
    std::function<std::optional<PhysicalNetwork>()> currentNetwork;
    // Whether the app runs from its install prefix (a development build counts as installed),
    // and the prefix the headline names otherwise.
    bool runsFromInstallLocation = true;
    std::string installPrefix = "/usr";

    // The desktop: the location of an installed application by its id, opening it, opening a
    // web page; the maker's download page for the VPN client.
    std::function<std::optional<std::string>(const std::string& appID)> findApplication;
    std::function<void(const std::string& location)> openApplication;
    std::function<void(const std::string& url)> openURL;
    std::string downloadPage = "https://velmoravpn.net/download";

    MirrorNotices notices;
    PromptHandlers prompts;
    // The blocklist updater: a check (forced or not) that calls `done` when it has ended.
    std::function<void(bool force, std::function<void()> done)> checkBlocklists;
    std::function<void()> startNotifier;
    std::function<void()> startBlocklistUpdater;

    const LocalCalendar* calendar = &LocalCalendar::system();

    // The notifier's permission request (the first run and the settings screen): `done` runs
    // once the answer is in, whatever it was. Empty: there is nothing to ask.
    std::function<void(std::function<void()> done)> requestNotificationPermission;
};

}  // namespace velmora
