/*
 * Drives the service manager against a fake activation service, fake network configurations and a
 * dispatcher that runs queued work when told to. A test calls the manager, answers the submitted
 * request through its stored events or plants failures by operation name, and then runs the
 * dispatcher until idle. Statuses and completion results go through the main queue, so they're
 * checked after that run, while onActivated is heard directly from the finished event. The
 * fixture's callbacks append to shared vectors, which the table test has to clear between its
 * cases.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ServiceExtensionManager.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "support/FakeNetworkConfigurations.hpp"
#include "support/FakeServiceActivation.hpp"

namespace velmora {
namespace {

using Kind = ExtensionStatus::Kind;
using testing::FakeNetworkConfigurations;
using testing::FakeServiceActivation;

ExtensionStatus status(Kind kind) {
    return ExtensionStatus::of(kind);
}

// The domain matters as much as the code: the cancel code is recognised in this domain, while the
// same number from another one is an ordinary failure.
ServiceRequestError activationError(int code, std::string message) {
    return {ServiceRequestError::Domain::activation, code, std::move(message)};
}

// Code 5 in this domain is the one the manager reports as a missing filter permission.
ConfigurationError configurationError(int code, std::string message) {
    return {ConfigurationError::Domain::configuration, code, std::move(message)};
}

class ExtensionManagerTest : public ::testing::Test {
  protected:
    // Kept apart from makeManager() so that a test can replace the manager halfway and get its
    // flags back to their starting values.
    ExtensionManagerTest() { makeManager(); }

    void makeManager() {
        manager = std::make_unique<ServiceExtensionManager>(*main, activation, configurations,
                                                            [this] { return installed; });
        // The callbacks must be set again for every new manager, since they belong to the object
        // and not to the fixture.
        manager->onStatus = [this](const ExtensionStatus& s) { statuses.push_back(s); };
        manager->onActivated = [this](bool userInitiated) { activated.push_back(userInitiated); };
        manager->onDeactivated = [this] { ++deactivated; };
    }

    ManualDispatcher dispatcher;
    // Work put on this queue waits until a test runs the dispatcher, which makes the moment of
    // delivery something a test can check.
    std::shared_ptr<SerialQueue> main = dispatcher.serialQueue("main");
    std::shared_ptr<FakeServiceActivation> activation = std::make_shared<FakeServiceActivation>();
    std::shared_ptr<FakeNetworkConfigurations> configurations =
        std::make_shared<FakeNetworkConfigurations>();
    bool installed = true;
    std::unique_ptr<ServiceExtensionManager> manager;

    std::vector<ExtensionStatus> statuses;
    std::vector<bool> activated;
    int deactivated = 0;
};

// One request and the platform's answers to it, with what the model hears.
struct RequestCase {
    const char* name;
    std::optional<bool> activateWith;  // none: a deactivation
    bool needsApproval;
    // A row sets either this or failed, since a request ends once.
    std::optional<ServiceRequestResult> finished;
    std::optional<ServiceRequestError> failed;
    std::vector<ExtensionStatus> statuses;
    std::vector<bool> activated;
    int deactivated;
};

// Covers how a request's events turn into statuses, with a restart counted as a failure and a
// cancelled dialog adding nothing.
TEST_F(ExtensionManagerTest, RequestEventsBecomeStatusesAndCallbacks) {
    // An activation that needs a restart isn't done yet, so it becomes a failed status carrying
    // this text and onActivated isn't called.
    const auto restart =
        ExtensionStatus::failed("Restart your computer to finish installing the firewall.");
    // A quiet activation reports no installing status, a user's does. A cancelled request adds no
    // status of its own, so the last one heard stays needsApproval; a refused one adds the
    // platform's message as a failure. Finishing a deactivation reports notInstalled and calls
    // onDeactivated, while a failed or cancelled one calls nothing.
    const RequestCase cases[] = {
        {"quiet activation finishing",
         false,
         false,
         ServiceRequestResult::completed,
         {},
         {},
         {false},
         0},
        {"user activation with approval",
         true,
         true,
         ServiceRequestResult::completed,
         {},
         {status(Kind::installing), status(Kind::needsApproval)},
         {true},
         0},
        {"activation needing a restart",
         true,
         false,
         ServiceRequestResult::willCompleteAfterReboot,
         {},
         {status(Kind::installing), restart},
         {},
         0},
        {"activation cancelled in the dialog",
         true,
         true,
         {},
         activationError(kServiceRequestCancelled, "Cancelled"),
         {status(Kind::installing), status(Kind::needsApproval)},
         {},
         0},
        {"activation refused",
         true,
         true,
         {},
         activationError(1, "Access denied."),
         {status(Kind::installing), status(Kind::needsApproval),
          ExtensionStatus::failed("Access denied.")},
         {},
         0},
        {"code 11 of another domain is a failure",
         false,
         false,
         {},
         ServiceRequestError{ServiceRequestError::Domain::other, kServiceRequestCancelled,
                             "Unit failed."},
         {ExtensionStatus::failed("Unit failed.")},
         {},
         0},
        {"deactivation finishing",
         std::nullopt,
         false,
         ServiceRequestResult::completed,
         {},
         {status(Kind::notInstalled)},
         {},
         1},
        {"deactivation failing",
         std::nullopt,
         true,
         {},
         activationError(4, "Unit not loaded."),
         {status(Kind::needsApproval), ExtensionStatus::failed("Unit not loaded.")},
         {},
         0},
        {"deactivation cancelled",
         std::nullopt,
         true,
         {},
         activationError(kServiceRequestCancelled, "Cancelled"),
         {status(Kind::needsApproval)},
         {},
         0},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes and vectors outlive each case, so leftovers of the previous row would break
        // the count of one request below.
        activation->submitted.clear();
        statuses.clear();
        activated.clear();
        deactivated = 0;
        // A new manager keeps the userInitiated and deactivationPending flags of one row from
        // reaching the next.
        makeManager();

        // Tests whether there is a value, not what it is: a quiet activation holds false and must
        // still take this branch.
        if (c.activateWith) {
            manager->activate(*c.activateWith);
        } else {
            manager->deactivate();
            // The flag is set by the call itself, before the dispatcher has run.
            EXPECT_TRUE(manager->deactivationPending());
        }
        ASSERT_EQ(activation->submitted.size(), 1u);
        const auto& request = *activation->last().request;
        EXPECT_EQ(request.identifier, "net.velmoravpn.firewall.filter");
        EXPECT_EQ(request.action, c.activateWith ? ServiceRequest::Action::activate
                                                 : ServiceRequest::Action::deactivate);
        auto& events = activation->last().events;
        // Approval comes before the outcome, as the expected statuses list it in that order.
        if (c.needsApproval) events.needsUserApproval();
        if (c.finished) events.finished(*c.finished);
        if (c.failed) {
            events.failed(*c.failed);
            EXPECT_FALSE(manager->deactivationPending());  // cleared before the report
        }
        // Statuses wait on the main queue until now, so the vectors are complete only after this
        // run.
        dispatcher.runUntilIdle();
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(activated, c.activated);
        EXPECT_EQ(deactivated, c.deactivated);
        // Holds for activations as well, which must not raise the flag.
        EXPECT_FALSE(manager->deactivationPending());
    }
}

TEST_F(ExtensionManagerTest, OutsideTheInstallPrefixNothingIsSubmitted) {
    manager->activate(true);  // remembered from inside the prefix
    installed = false;
    // Refused without a request: the count stays at one, the status becomes notInApplications, and
    // the remembered flag keeps the true of the first call.
    manager->activate(false);
    dispatcher.runUntilIdle();
    EXPECT_EQ(activation->submitted.size(), 1u);
    EXPECT_EQ(statuses, (std::vector{status(Kind::installing), status(Kind::notInApplications)}));
    EXPECT_TRUE(manager->userInitiated());
    // The earlier request is still live and finishes normally, with the flag it was started with.
    // The result is checked without running the dispatcher, because onActivated isn't queued.
    activation->last().events.finished(ServiceRequestResult::completed);
    EXPECT_EQ(activated, std::vector{true});
}

TEST_F(ExtensionManagerTest, TheLastActivationsFlagIsTheOneReported) {
    manager->activate(true);
    manager->activate(false);
    // The first request finishes, yet false is reported: the flag is kept once per manager, so the
    // second call has overwritten it.
    activation->submitted.front().events.finished(ServiceRequestResult::completed);
    EXPECT_EQ(activated, std::vector{false});
    EXPECT_FALSE(manager->userInitiated());
}

// Every answer here is queued, so a caller can rely on its callback not running before the call
// has returned.
TEST_F(ExtensionManagerTest, StatusesAndResultsArriveLaterOnTheMainQueue) {
    manager->post(status(Kind::filterDisabled));
    manager->activate(true);
    std::optional<ExtensionStatus> enabled;
    manager->enableFilter([&](ExtensionStatus s) { enabled = s; });
    std::optional<bool> disabled;
    manager->disableFilter([&](bool saved) { disabled = saved; });
    bool removed = false;
    manager->removeConfigurations([&] { removed = true; });
    EXPECT_TRUE(statuses.empty());
    // For the two optionals this asks whether an answer has come at all, not whether it was true.
    EXPECT_FALSE(enabled || disabled || removed);

    dispatcher.runUntilIdle();
    // Both statuses arrive in the order they were made, the posted one before the one from
    // activate().
    EXPECT_EQ(statuses, (std::vector{status(Kind::filterDisabled), status(Kind::installing)}));
    // A filter that was enabled without trouble is reported as unreachable, not as running.
    EXPECT_EQ(enabled, status(Kind::unreachable));
    EXPECT_EQ(disabled, true);
    EXPECT_TRUE(removed);
}

TEST_F(ExtensionManagerTest, AGoneManagerIgnoresLateEventsAndDeliversNothing) {
    manager->activate(true);
    // A copy, so the events can still be fired once the manager they lead to is gone.
    auto events = activation->last().events;
    manager.reset();
    events.needsUserApproval();
    events.finished(ServiceRequestResult::completed);
    dispatcher.runUntilIdle();
    // This also covers the installing status that activate() had queued before the manager was
    // destroyed: it's dropped, not delivered late.
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(activated.empty());
}

// Turns the queued answer into a return value by running the dispatcher in between. Anything else
// waiting on the queue is run as well.
ExtensionStatus enableFilter(ServiceExtensionManager& manager, ManualDispatcher& dispatcher) {
    std::optional<ExtensionStatus> result;
    manager.enableFilter([&](ExtensionStatus s) { result = s; });
    dispatcher.runUntilIdle();
    EXPECT_TRUE(result.has_value());
    // The check above doesn't stop the test, so a missing answer falls back to a default status
    // instead of throwing.
    return result.value_or(ExtensionStatus{});
}

TEST_F(ExtensionManagerTest, EnablingTheFilterCreatesItsProviderOnce) {
    EXPECT_EQ(enableFilter(*manager, dispatcher), status(Kind::unreachable));
    // With no configuration present, the manager fills in a provider of its own, along with the
    // display name and the enabled flag.
    const FilterProviderConfiguration created{true, false, "net.velmoravpn.firewall.filter",
                                              "VelmoraVPN"};
    EXPECT_EQ(configurations->filter, (FilterConfiguration{created, "VelmoraVPN Firewall", true}));

    // A machine's own provider configuration stays as it is.
    const FilterProviderConfiguration existing{true, true, "other.provider", "Elsewhere"};
    // The provider is kept, but the name is brought up to date and the filter is switched on.
    configurations->filter = {existing, "Old name", false};
    EXPECT_EQ(enableFilter(*manager, dispatcher), status(Kind::unreachable));
    EXPECT_EQ(configurations->filter, (FilterConfiguration{existing, "VelmoraVPN Firewall", true}));
}

// A permission error means the same whether it comes from loading or from saving. The code counts
// just in the configuration domain: the row with code 5 from another domain stays a plain failure
// with its own message.
TEST_F(ExtensionManagerTest, EnablingTheFilterMapsItsFailures) {
    struct Case {
        const char* operation;
        ConfigurationError error;
        ExtensionStatus expected;
    };
    const Case cases[] = {
        {"loadFilter", configurationError(5, "Not allowed."), status(Kind::needsFilterPermission)},
        {"saveFilter", configurationError(5, "Not allowed."), status(Kind::needsFilterPermission)},
        {"saveFilter", configurationError(2, "Disk full."), ExtensionStatus::failed("Disk full.")},
        {"saveFilter", ConfigurationError{ConfigurationError::Domain::other, 5, "Helper died."},
         ExtensionStatus::failed("Helper died.")},
        {"loadFilter", configurationError(3, "Unreadable."),
         ExtensionStatus::failed("Unreadable.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.error.message);
        // Assigning a new map drops the failure of the previous row, which would otherwise still
        // apply.
        configurations->failures = {{c.operation, c.error}};
        configurations->filter = {};
        EXPECT_EQ(enableFilter(*manager, dispatcher), c.expected);
        // A load or save that fails must leave the configuration as it was, here empty.
        EXPECT_EQ(configurations->filter, FilterConfiguration{});
    }
}

TEST_F(ExtensionManagerTest, StateQueriesReadTheConfigurationsAndTreatFailuresAsAbsent) {
    // Disabled but with a provider, even one with default values, which counts as present.
    configurations->filter = {FilterProviderConfiguration{}, "", false};
    configurations->dnsProxy = {DNSProxyProviderProtocol{"x"}, "", true};
    std::vector<ConfigurationState> states;
    auto record = [&](ConfigurationState s) { states.push_back(s); };
    manager->filterState(record);
    manager->dnsProxyState(record);
    // Set while the first two answers are still queued. Those keep their real values, so the
    // outcome is settled when the query is made and just its delivery waits.
    configurations->failures = {{"loadFilter", configurationError(1, "No.")},
                                {"loadDNSProxy", configurationError(1, "No.")}};
    manager->filterState(record);
    manager->dnsProxyState(record);
    dispatcher.runUntilIdle();
    // The first flag says that a provider exists and the second that it's enabled. A failed load
    // gives both as false, the same as no configuration.
    EXPECT_EQ(states, (std::vector<ConfigurationState>{{true, false}, {true, true}, {}, {}}));
}

TEST_F(ExtensionManagerTest, SwitchingTheDNSProxy) {
    std::vector<std::optional<std::string>> results;
    auto record = [&](std::optional<std::string> r) { results.push_back(r); };

    // Off without a configuration: nothing is saved.
    manager->setDNSProxy(false, record);
    dispatcher.runUntilIdle();
    // The load finds nothing to switch off, so saving is left out and no empty configuration is
    // created.
    EXPECT_EQ(configurations->calls, std::vector<std::string>{"loadDNSProxy"});

    manager->setDNSProxy(true, record);
    dispatcher.runUntilIdle();
    // Switching on without a configuration creates one with the manager's own identifier.
    const DNSProxyProviderProtocol created{"net.velmoravpn.firewall.filter"};
    EXPECT_EQ(configurations->dnsProxy,
              (DNSProxyConfiguration{created, "VelmoraVPN Firewall DNS", true}));

    // Replaced by a foreign value to show that switching off changes the enabled flag and leaves
    // the protocol alone.
    configurations->dnsProxy.providerProtocol = DNSProxyProviderProtocol{"kept"};
    manager->setDNSProxy(false, record);
    dispatcher.runUntilIdle();
    EXPECT_EQ(configurations->dnsProxy, (DNSProxyConfiguration{DNSProxyProviderProtocol{"kept"},
                                                               "VelmoraVPN Firewall DNS", false}));

    configurations->failures = {{"saveDNSProxy", configurationError(5, "You didn't allow it.")}};
    manager->setDNSProxy(true, record);
    // The failures are swapped without running the dispatcher, yet the first call still reports
    // the save error: its steps were done before this line and just the answer is waiting.
    configurations->failures = {{"loadDNSProxy", configurationError(3, "Unreadable.")}};
    manager->setDNSProxy(true, record);
    dispatcher.runUntilIdle();
    // No value means success, also for the first call, which had nothing to do. A failure carries
    // the platform's message, from saving or from loading.
    EXPECT_EQ(results,
              (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, std::nullopt,
                                                       "You didn't allow it.", "Unreadable."}));
}

TEST_F(ExtensionManagerTest, DisablingTheFilterKeepsItsProvider) {
    const FilterProviderConfiguration provider{true, false, "net.velmoravpn.firewall.filter",
                                               "VelmoraVPN"};
    configurations->filter = {provider, "VelmoraVPN Firewall", true};
    std::vector<bool> results;
    auto record = [&](bool saved) { results.push_back(saved); };
    manager->disableFilter(record);
    dispatcher.runUntilIdle();
    // Only the enabled flag has changed, so the provider is still there when the filter is enabled
    // again.
    EXPECT_EQ(configurations->filter,
              (FilterConfiguration{provider, "VelmoraVPN Firewall", false}));

    configurations->failures = {{"saveFilter", configurationError(5, "No.")}};
    manager->disableFilter(record);
    // As with the DNS proxy, each call has met its own failure by the time the map is replaced.
    // Whether the save or the load fails, the answer is false.
    configurations->failures = {{"loadFilter", configurationError(1, "No.")}};
    manager->disableFilter(record);
    dispatcher.runUntilIdle();
    EXPECT_EQ(results, (std::vector{true, false, false}));
}

TEST_F(ExtensionManagerTest, RemovingTheConfigurationsRunsEveryStepWhateverFails) {
    // The exact order of calls: the filter is loaded and removed before the DNS proxy.
    const std::vector<std::string> steps{"loadFilter", "removeFilter", "loadDNSProxy",
                                         "removeDNSProxy"};
    // The same list is expected in both rounds: a failed load must not skip its removal, and a
    // failed filter step must not keep the DNS proxy from being removed.
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "every step failing" : "nothing installed");
        // The fake collects calls across rounds, so without this the second comparison would see
        // eight steps.
        configurations->calls.clear();
        configurations->failures.clear();
        if (failing) {
            for (const auto& step : steps)
                configurations->failures[step] = configurationError(1, "No.");
        }
        bool done = false;
        manager->removeConfigurations([&] { done = true; });
        dispatcher.runUntilIdle();
        // The callback has no result, so a caller learns that the steps are over but not whether
        // they worked.
        EXPECT_TRUE(done);
        EXPECT_EQ(configurations->calls, steps);
    }
}

}  // namespace
}  // namespace velmora
