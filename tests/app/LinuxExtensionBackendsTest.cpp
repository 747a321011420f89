/*
 * Exercises the Linux side of installing and switching on the filter service: activation through
 * systemd, the service's configuration file, and the manager that uses them. The activation tests
 * put a fake systemd and the client on one private bus, so the calls cross real D-Bus without
 * reaching the system's own bus. The configuration tests write to a temporary folder, directly or
 * through a helper process, and read the file back. Changes and requests report through callbacks,
 * so a test waits with waitFor until the callback has run before it checks anything. The last test
 * follows the development path, which an environment variable directs to its own runtime folder.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/core/quick/FileNetworkConfigurations.hpp"
#include "app/core/quick/LinuxExtensionManager.hpp"
#include "app/core/quick/MainQueue.hpp"
#include "app/core/quick/SystemdServiceActivation.hpp"
#include "support/FakeSystemBus.hpp"

namespace velmora {
namespace {

using testing::FakeSystemd;
using testing::PrivateBus;
using testing::waitFor;

const QString kUnit = QStringLiteral("velmora-filter.service");

// What one request reported.
struct Outcome {
    int approvals = 0;
    std::optional<ServiceRequestResult> finished;
    std::optional<ServiceRequestError> failed;
    // The approval event is not an ending: the request goes on after it and still has to finish or
    // fail.
    bool ended() const { return finished || failed; }
};

class SystemdActivationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a private bus there is nothing to test against, so the test is skipped and not
        // failed.
        if (!bus.failure.isEmpty()) GTEST_SKIP() << bus.failure.toStdString();
        // The fake has to be serving before the client sends its first call, or that call would
        // find no one to answer it.
        ASSERT_TRUE(fake.serve(bus.connect(QStringLiteral("fake-system"))));
        client = bus.connect(QStringLiteral("app"));
        ASSERT_TRUE(client.isConnected());
        activation = std::make_unique<SystemdServiceActivation>(client);
    }

    // Submits one request and blocks until it has finished or failed. If it does neither in time,
    // the check is marked failed and the unfinished outcome is returned.
    Outcome run(ServiceRequest::Action action) {
        // Shared between this frame and the three callbacks, so that an event arriving after a
        // timeout still writes to a living object.
        auto outcome = std::make_shared<Outcome>();
        ServiceRequestEvents events;
        events.needsUserApproval = [outcome] { ++outcome->approvals; };
        events.finished = [outcome](ServiceRequestResult r) { outcome->finished = r; };
        events.failed = [outcome](const ServiceRequestError& e) { outcome->failed = e; };
        activation->submit(std::make_shared<const ServiceRequest>(
                               ServiceRequest{action, "net.velmoravpn.firewall.filter"}),
                           events);
        EXPECT_TRUE(waitFor([&] { return outcome->ended(); }));
        return *outcome;
    }

    // Members are destroyed in reverse order, so the activation goes before the connection it
    // uses, and the bus goes last.
    PrivateBus bus;
    FakeSystemd fake;
    // QDBusConnection has no default constructor; SetUp replaces this placeholder.
    QDBusConnection client{QString()};
    std::unique_ptr<SystemdServiceActivation> activation;
};

TEST_F(SystemdActivationTest, ApprovalThenEnableAndStart) {
    Outcome outcome = run(ServiceRequest::Action::activate);
    EXPECT_EQ(outcome.approvals, 1);
    EXPECT_EQ(outcome.finished, ServiceRequestResult::completed);
    EXPECT_FALSE(outcome.failed);
    // Subscribe has to come before StartUnit: systemd reports the end of a job by a signal, and a
    // client that subscribed later could miss it.
    EXPECT_EQ(fake.methods(), (std::vector<QString>{"CheckAuthorization", "CheckAuthorization",
                                                    "EnableUnitFiles", "Subscribe", "StartUnit"}));
    // polkit is asked about this very connection, first quietly, then with its dialog.
    const QString subject = QStringLiteral("system-bus-name:") + client.baseService() +
                            QStringLiteral(" org.freedesktop.systemd1.manage-unit-files");
    EXPECT_EQ(fake.calls[0].detail, subject);
    EXPECT_FALSE(fake.calls[0].interactive);
    EXPECT_TRUE(fake.calls[1].interactive);
    EXPECT_EQ(fake.calls[2].detail, kUnit);
    EXPECT_TRUE(fake.calls[2].interactive);
    EXPECT_EQ(fake.calls[4].detail, kUnit);
}

TEST_F(SystemdActivationTest, AnAuthorisedUserIsNotAskedAndAJobEndingEarlyIsStillHeard) {
    fake.authorizedAtOnce = true;
    // The end of the job then arrives before the reply that tells the client which job is its own.
    // It can't be matched yet at that moment, but must still lead to completed and not to an
    // endless wait.
    fake.jobEndsBeforeReply = true;
    Outcome outcome = run(ServiceRequest::Action::activate);
    EXPECT_EQ(outcome.approvals, 0);
    EXPECT_EQ(outcome.finished, ServiceRequestResult::completed);
}

TEST_F(SystemdActivationTest, ADismissedDialogIsTheCancelledCase) {
    fake.userDismisses = true;
    Outcome outcome = run(ServiceRequest::Action::activate);
    // Approval is reported before the dialog is answered, so it counts even when the user
    // dismisses it.
    EXPECT_EQ(outcome.approvals, 1);
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failed->domain, ServiceRequestError::Domain::activation);
    EXPECT_EQ(outcome.failed->code, kServiceRequestCancelled);
    // The sequence stops after the second authorization check, which shows that no unit was
    // touched.
    EXPECT_EQ(fake.methods(), (std::vector<QString>{"CheckAuthorization", "CheckAuthorization"}));
}

TEST_F(SystemdActivationTest, ARefusalFailsWithSystemdsMessage) {
    // Unlike a dismissal, a refusal doesn't end the request at the authorization check. It goes on
    // to systemd, whose own error supplies the message expected below.
    fake.userAllows = false;
    fake.enableError = {QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                        QStringLiteral("Access denied")};
    Outcome outcome = run(ServiceRequest::Action::activate);
    ASSERT_TRUE(outcome.failed);
    EXPECT_NE(outcome.failed->code, kServiceRequestCancelled);
    EXPECT_EQ(outcome.failed->message, "Access denied");
    EXPECT_FALSE(outcome.finished);
}

TEST_F(SystemdActivationTest, AStartThatFailsIsAFailure) {
    fake.authorizedAtOnce = true;
    // StartUnit itself is answered normally here and only the job ends badly, so success has to be
    // judged by the result of the job and not by the reply.
    fake.jobResult = QStringLiteral("failed");
    Outcome outcome = run(ServiceRequest::Action::activate);
    ASSERT_TRUE(outcome.failed);
    EXPECT_NE(outcome.failed->message.find("failed"), std::string::npos);
}

TEST_F(SystemdActivationTest, DeactivationStopsThenDisables) {
    fake.authorizedAtOnce = true;
    Outcome outcome = run(ServiceRequest::Action::deactivate);
    EXPECT_EQ(outcome.finished, ServiceRequestResult::completed);
    // The user is already authorised, so one quiet check is enough. Stopping also runs as a job,
    // which is why Subscribe precedes StopUnit.
    EXPECT_EQ(fake.methods(), (std::vector<QString>{"CheckAuthorization", "Subscribe", "StopUnit",
                                                    "DisableUnitFiles"}));

    // A unit that is not loaded has nothing to stop: it is still disabled.
    fake.calls.clear();
    fake.stopError = {QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                      QStringLiteral("Unit velmora-filter.service not loaded.")};
    outcome = run(ServiceRequest::Action::deactivate);
    EXPECT_EQ(outcome.finished, ServiceRequestResult::completed);
    EXPECT_EQ(fake.methods().back(), QStringLiteral("DisableUnitFiles"));
}

// ---- the configuration file

class ConfigurationFileTest : public ::testing::Test {
  protected:
    std::string file() const { return serviceConfigurationPath(folder.path().toStdString()); }

    // With an empty helper list the store writes the file itself. Otherwise the list is the
    // command that makes the change, program first, followed by its arguments.
    FileNetworkConfigurations store(QStringList helper = {}) {
        return FileNetworkConfigurations({folder.path().toStdString(), helper});
    }

    // Turns an asynchronous change into a blocking one: starts it, then waits until the callback
    // has set the flag. A returned nullopt means that the change succeeded.
    static std::optional<ConfigurationError> wait(
        const std::function<void(NetworkConfigurations::Done)>& operation) {
        bool done = false;
        std::optional<ConfigurationError> error;
        operation([&](std::optional<ConfigurationError> e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return error;
    }

    QTemporaryDir folder;
};

TEST_F(ConfigurationFileTest, DirectWritesRoundTripEachHalf) {
    auto configurations = store();
    FilterConfiguration filter;
    // The result is used right after this call without a wait, so the load has to run its callback
    // before it returns.
    configurations.loadFilter([&](FilterConfiguration c, auto error) {
        EXPECT_FALSE(error);
        filter = c;
    });
    EXPECT_FALSE(filter.providerConfiguration);  // no file: nothing installed

    // The presence of a provider configuration is what marks the filter as installed, even one
    // built from defaults.
    filter.providerConfiguration = FilterProviderConfiguration{};
    filter.enabled = true;
    EXPECT_FALSE(wait([&](auto done) { configurations.saveFilter(filter, done); }));
    DNSProxyConfiguration dns{DNSProxyProviderProtocol{"x"}, "", false};
    EXPECT_FALSE(wait([&](auto done) { configurations.saveDNSProxy(dns, done); }));
    // The flags are filter installed, filter enabled, DNS proxy installed and DNS proxy enabled.
    // The proxy was saved disabled, hence the last false, and saving it left the filter's two
    // flags as they were.
    EXPECT_EQ(readServiceConfiguration(file()).configuration,
              (ServiceConfiguration{true, true, true, false}));

    configurations.loadFilter([&](FilterConfiguration c, auto) { filter = c; });
    ASSERT_TRUE(filter.providerConfiguration);
    EXPECT_EQ(filter.providerConfiguration->filterDataProviderBundleIdentifier,
              "net.velmoravpn.firewall.filter");
    EXPECT_TRUE(filter.enabled);

    // Removing the filter clears both of its flags and must leave the half of the DNS proxy
    // untouched.
    EXPECT_FALSE(wait([&](auto done) { configurations.removeFilter(done); }));
    EXPECT_EQ(readServiceConfiguration(file()).configuration,
              (ServiceConfiguration{false, false, true, false}));
}

TEST_F(ConfigurationFileTest, AnUnreadableFileIsALoadFailure) {
    // This is well-formed JSON but not a valid configuration. The load must report that, because
    // treating it like an absent file would pass off a damaged configuration as nothing installed.
    std::ofstream(file()) << "{\"contentFilterEnabled\": 1}";
    auto configurations = store();
    std::optional<ConfigurationError> error;
    configurations.loadDNSProxy([&](DNSProxyConfiguration, auto e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, ConfigurationError::Domain::other);
}

TEST_F(ConfigurationFileTest, TheHelperWritesChangesOneAfterAnother) {
    auto configurations = store(
        {QStringLiteral(VELMORA_CONFIGURE_EXE), QStringLiteral("--directory"), folder.path()});
    int done = 0;
    std::vector<std::optional<ConfigurationError>> errors;
    auto record = [&](std::optional<ConfigurationError> e) {
        errors.push_back(e);
        ++done;
    };
    // The three changes are issued without waiting in between. Each touches the one shared file,
    // so overlapping helper runs could overwrite each other's half. Run in order, they install the
    // filter, install and enable the proxy, then remove the filter, which gives false, false,
    // true, true.
    configurations.saveFilter({FilterProviderConfiguration{}, "", true}, record);
    configurations.saveDNSProxy({DNSProxyProviderProtocol{}, "", true}, record);
    configurations.removeFilter(record);
    ASSERT_TRUE(waitFor([&] { return done == 3; }));
    for (const auto& error : errors) EXPECT_FALSE(error) << error->message;
    EXPECT_EQ(readServiceConfiguration(file()).configuration,
              (ServiceConfiguration{false, false, true, true}));
}

// Exit codes 126 and 127 both count as refused permission. For other failures the helper's error
// output becomes the message, without its leading program name. A helper that a signal kills has
// written nothing, so a general message stands in.
TEST_F(ConfigurationFileTest, HelperOutcomesMapToPermissionDeniedOrItsMessage) {
    struct Case {
        const char* script;
        ConfigurationError::Domain domain;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"exit 126", ConfigurationError::Domain::configuration, kConfigurationPermissionDenied,
         "The change wasn't authorised."},
        {"exit 127", ConfigurationError::Domain::configuration, kConfigurationPermissionDenied,
         "The change wasn't authorised."},
        {"echo 'velmora-configure: cannot create /etc/velmoravpn' >&2; exit 73",
         ConfigurationError::Domain::other, 1, "cannot create /etc/velmoravpn"},
        {"kill -9 $$", ConfigurationError::Domain::other, 1,
         "The firewall's configuration couldn't be saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The shell takes anything appended after the script as positional parameters, which these
        // scripts ignore. In the last row "$$" is the shell's own process, so it ends by a signal
        // and without an exit code.
        auto configurations =
            store({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromUtf8(c.script)});
        auto error = wait([&](auto done) { configurations.removeDNSProxy(done); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, c.domain);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->message, c.message);
    }
    // A helper that can't even be started must still report an error; otherwise the caller would
    // wait for a callback that never comes.
    auto missing = store({folder.filePath("no-such-helper")});
    auto error = wait([&](auto done) { missing.removeFilter(done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, ConfigurationError::Domain::other);
}

// ---- the whole manager in a development run

TEST(LinuxExtensionManager, ADevelopmentRunActivatesAtOnceAndWritesItsRuntimeFile) {
    QTemporaryDir runtime;
    ::setenv("VELMORA_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
    // Made after the variable is set, so the manager sees the runtime folder from the start. The
    // queue is declared before the manager and therefore outlives it.
    auto main = MainQueue::create();
    auto manager = makeLinuxExtensionManager(*main);
    std::vector<ExtensionStatus> statuses;
    std::vector<bool> activated;
    manager->onStatus = [&](const ExtensionStatus& s) { statuses.push_back(s); };
    manager->onActivated = [&](bool userInitiated) { activated.push_back(userInitiated); };

    manager->activate(true);  // a build tree counts as installed
    ASSERT_TRUE(waitFor([&] { return !activated.empty(); }));
    // Installing is the only status posted. Success is reported through onActivated, which passes
    // on the flag given to activate().
    EXPECT_EQ(statuses, std::vector{ExtensionStatus::of(ExtensionStatus::Kind::installing)});
    EXPECT_EQ(activated, std::vector{true});

    std::optional<ExtensionStatus> enabled;
    manager->enableFilter([&](ExtensionStatus s) { enabled = s; });
    ASSERT_TRUE(waitFor([&] { return enabled.has_value(); }));
    // The filter is now installed and enabled but no connection to the service exists, and that
    // combination is reported as unreachable.
    EXPECT_EQ(*enabled, ExtensionStatus::of(ExtensionStatus::Kind::unreachable));
    // Enabling the filter sets its two flags in the runtime folder's file and leaves both flags of
    // the DNS proxy off.
    EXPECT_EQ(readServiceConfiguration(serviceConfigurationPath(runtime.path().toStdString()))
                  .configuration,
              (ServiceConfiguration{true, true, false, false}));
    ::unsetenv("VELMORA_RUNTIME_DIR");
}

}  // namespace
}  // namespace velmora
