/*
 * Builds an AppModel on services the harness owns, so that a test drives time, link answers and
 * permission answers by hand and reads the outcome from recorded and state(). A test typically
 * sets fields such as physical or installedApps, connects with a snapshot, then causes events and
 * runs the dispatcher. The model is given pointers into the harness, so it is built after the
 * other members and destroyed before them.
 */
#pragma once
// An app model on the manual dispatcher with the in-memory link, a scriptable extension
// manager, in-memory preferences and VPN announcements, and recorders for what the model asks
// of its sibling services (notifier, prompt queue, blocklist updater, desktop).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ModelFixtures.hpp"
#include "app/core/AppModel.hpp"
#include "app/core/InMemoryPreferenceStore.hpp"
#include "support/FakeExtensionManager.hpp"
#include "support/FakeFilterLink.hpp"
#include "platform/base/ManualDispatcher.hpp"

namespace velmora::testing {

// Can be neither copied nor moved, which the pointers and the captured this in the model's
// services rely on.
struct ModelHarness {
    // The vectors keep call order and duplicates, and the harness does not clear them between the
    // steps of a test.
    struct Recorded {
        std::vector<ConnectionRecord> decided;
        std::vector<std::pair<std::string, NewAppMode>> newApps;
        std::vector<std::string> changedApps;
        std::vector<std::pair<NetworkStatus, std::optional<NetworkProfile>>> newNetworks;
        int vpnConnected = 0;
        std::vector<PromptRequest> prompts;
        std::vector<UUID> dismissed;
        int promptDrops = 0;
        std::vector<bool> blocklistChecks;  // force flags
        std::vector<std::string> opened;    // applications and pages
        std::vector<ModelField> fields;
        int permissionRequests = 0;  // notification permission
    };

    // `makeLink` replaces the in-memory link by another one on the harness's main queue.
    using LinkMaker = std::function<std::unique_ptr<FilterLink>(std::shared_ptr<SerialQueue>)>;

    // The clock starts at the moment the fixtures are made at, so a record i seconds old in a
    // fixture snapshot is i seconds old to the model too.
    explicit ModelHarness(bool onboarded = true, bool installed = true, LinkMaker makeLink = {})
        : dispatcher(fixtures::kNow.secondsSince1970) {
        main = dispatcher.serialQueue("net.velmoravpn.firewall.main");
        // Needs the main queue, so it comes after it. With no maker realLink stays null, and the
        // model gets the in-memory link instead.
        if (makeLink) realLink = makeLink(main);
        registerPreferenceDefaults(preferences);
        if (onboarded) preferences.set(prefkeys::onboarded, true);
        AppModelServices s;
        s.mainQueue = main.get();
        s.clock = &dispatcher.clock();
        s.link = realLink ? realLink.get() : static_cast<FilterLink*>(&link);
        s.extensions = &extensions;
        s.preferences = &preferences;
        s.vpnState = &vpnSource;
        // Reads physical when called, so a test can change the network after the model is built.
        s.currentNetwork = [this] { return physical; };
        s.runsFromInstallLocation = installed;
        s.installPrefix = "/usr";
        s.findApplication = [this](const std::string& id) -> std::optional<std::string> {
            // The list is searched anew on each call, and the first entry with the id wins.
            for (const auto& [appID, location] : installedApps) {
                if (appID == id) return location;
            }
            return std::nullopt;
        };
        // Applications and pages share one list, which keeps their order relative to each other.
        s.openApplication = [this](const std::string& l) { recorded.opened.push_back(l); };
        s.openURL = [this](const std::string& url) { recorded.opened.push_back(url); };
        s.notices.connectionDecided = [this](const ConnectionRecord& r) {
            recorded.decided.push_back(r);
        };
        s.notices.newApp = [this](const AppProfile& p, NewAppMode mode) {
            recorded.newApps.emplace_back(p.key(), mode);
        };
        s.notices.appChanged = [this](const AppProfile& p) {
            recorded.changedApps.push_back(p.key());
        };
        s.notices.newNetwork = [this](const NetworkStatus& n,
                                      const std::optional<NetworkProfile>& p) {
            recorded.newNetworks.emplace_back(n, p);
        };
        s.notices.vpnConnected = [this] { ++recorded.vpnConnected; };
        s.prompts.show = [this](const PromptRequest& r) { recorded.prompts.push_back(r); };
        s.prompts.dismiss = [this](const UUID& id) { recorded.dismissed.push_back(id); };
        s.prompts.dropAll = [this] { ++recorded.promptDrops; };
        s.checkBlocklists = [this](bool force, std::function<void()> done) {
            recorded.blocklistChecks.push_back(force);
            // A blocklist check finishes before the call returns, unlike a permission request,
            // which waits for the test.
            done();
        };
        s.requestNotificationPermission = [this](std::function<void()> done) {
            ++recorded.permissionRequests;
            // Held until the test runs it; a second request replaces an answer not yet given.
            permissionAnswer = std::move(done);
        };
        model = std::make_unique<AppModel>(std::move(s));
        // Added once the model exists, so changes during its construction are not in fields.
        model->observe([this](ModelField f) { recorded.fields.push_back(f); });
    }

    const AppState& state() const { return model->state(); }
    void run() { dispatcher.runUntilIdle(); }
    void advance(double seconds) { dispatcher.advance(seconds); }
    Date now() { return Date{dispatcher.clock().now()}; }

    // Connects and answers the first snapshot request with `snapshot`.
    void connectWith(const FilterSnapshot& snapshot) {
        model->start();
        // The first run lets the model's queued work reach the link, and the second lets it take
        // in the reply. If no snapshot was asked for, none is sent and the test goes on without
        // one.
        run();
        if (!link.snapshotCalls.empty()) link.replySnapshot(snapshot);
        run();
    }

    CommandResult ok(std::optional<std::string> message = std::nullopt,
                     std::optional<Policy> policy = std::nullopt) {
        return CommandResult{true, std::move(message), std::move(policy)};
    }
    CommandResult failed(std::optional<std::string> message = std::nullopt,
                         std::optional<Policy> policy = std::nullopt) {
        return CommandResult{false, std::move(message), std::move(policy)};
    }

    // Declared first and so destroyed last, after the queue, the links and the model that work on
    // it.
    ManualDispatcher dispatcher;
    std::shared_ptr<SerialQueue> main;
    FakeFilterLink link;
    std::unique_ptr<FilterLink> realLink;
    FakeExtensionManager extensions;
    InMemoryPreferenceStore preferences;
    InMemoryVPNStateSource vpnSource;
    std::optional<PhysicalNetwork> physical;
    std::vector<std::pair<std::string, std::string>> installedApps;
    Recorded recorded;
    // The answer to the last notification permission request, run by the test.
    std::function<void()> permissionAnswer;
    std::unique_ptr<AppModel> model;

    ~ModelHarness() {
        model.reset();  // before the link it was given
    }
};

}  // namespace velmora::testing
