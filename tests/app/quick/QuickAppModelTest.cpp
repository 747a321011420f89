// The app model's Qt face: each core change notifies its property, QML reads the singleton,
// and the invokable commands reach the core.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include "app/core/quick/QuickAppModel.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Drives a QuickAppModel laid over the harness's core model, with an in-memory link in place of
// the service. State travels one way, from a snapshot or a core setter through the core to the Qt
// properties and their signals. Commands travel the other way and wait in the link's queue, where
// the tests read the last one. The harness is declared first in each test, so it outlives the
// wrapper that refers to its model.
TEST(QuickAppModel, CoreChangesNotifyTheirProperties) {
    testing::ModelHarness h;
    QuickAppModel quick(*h.model);
    // The spies are attached before the snapshot arrives, so their counts start at zero and
    // include what connecting sends.
    QSignalSpy connected(&quick, &QuickAppModel::connectedChanged);
    QSignalSpy connections(&quick, &QuickAppModel::connectionsChanged);
    QSignalSpy derived(&quick, &QuickAppModel::derivedChanged);
    QSignalSpy toast(&quick, &QuickAppModel::toastChanged);
    QSignalSpy section(&quick, &QuickAppModel::sectionChanged);

    h.connectWith(fx::snapshot({.apps = 2, .connections = 5}));
    EXPECT_EQ(connected.count(), 1);
    EXPECT_GE(connections.count(), 1);
    EXPECT_GE(derived.count(), 1);
    EXPECT_TRUE(quick.connected());
    EXPECT_EQ(quick.extStatus(), "running");
    EXPECT_EQ(quick.connectionCount(), 5);
    EXPECT_EQ(quick.firewallState(), "active");
    EXPECT_EQ(quick.statusHeadline(),
              "Every connection on this computer is checked against your rules. 7 blocked today.");
    EXPECT_EQ(quick.sortedConnections().size(), 5);
    EXPECT_EQ(quick.policy().value("newNetworkProfile").toString(), "public");

    quick.setSection("dns");
    EXPECT_EQ(section.count(), 1);
    EXPECT_EQ(quick.section(), "dns");
    // An unknown name is dropped and the section set before it stays.
    quick.setSection("nonsense");
    EXPECT_EQ(quick.section(), "dns");
    EXPECT_EQ(quick.sectionForKey("9"), "settings");

    quick.showToast("Saved.", "secure");
    EXPECT_EQ(toast.count(), 1);
    EXPECT_EQ(quick.toast().value("message").toString(), "Saved.");
    EXPECT_EQ(quick.toast().value("tone").toString(), "secure");
    // Moves the harness's time past the toast's life. The second notification is the toast being
    // cleared, which leaves an empty map.
    h.advance(4.0);
    EXPECT_EQ(toast.count(), 2);
    EXPECT_TRUE(quick.toast().isEmpty());
}

TEST(QuickAppModel, InvokablesReachTheCore) {
    testing::ModelHarness h;
    QuickAppModel quick(*h.model);
    // Connecting queues commands of its own. They are answered before the calls below, so that the
    // back of the queue is the command a call has just sent.
    h.connectWith(fx::snapshot({.apps = 2, .connections = 5}));
    while (!h.link.commands.empty()) h.link.replyCommand(h.ok());

    // No reply follows in this test: the states checked below are those the model holds while its
    // commands are still waiting.
    quick.pauseAppRules(QVariant(300));
    EXPECT_EQ(quick.firewallState(), "paused");
    // Without a duration the pause has no end, which the core stores as the distant future.
    quick.pauseAppRules();
    EXPECT_EQ(h.state().policy.settings.rulesPausedUntil, Date::distantFuture());
    quick.setAppPermission(QString::fromStdString(fx::appKey(1)), "inbound", "block");
    // This refers into the link's queue, so it is read before the next call adds a command.
    const auto& permission =
        std::get<FilterCommand::SetAppPermission>(h.link.commands.back().command.value);
    EXPECT_EQ(permission.direction, FlowDirection::inbound);
    EXPECT_EQ(permission.action, RuleAction::block);

    QVariantMap rule = quick.blankRule();
    rule["note"] = "from QML";
    quick.upsertRule(rule);
    EXPECT_EQ(std::get<FilterCommand::UpsertRule>(h.link.commands.back().command.value).rule.note,
              "from QML");

    const QString id = QString::fromStdString(fx::uuidFor(0, 1).string());
    EXPECT_EQ(quick.connection(id).value("appName").toString(), "App 0");
    quick.blockDestination(id);
    EXPECT_EQ(std::get<FilterCommand::UpsertRule>(h.link.commands.back().command.value).rule.remote,
              RemoteMatch::host("host0.example.com"));

    quick.updateProfiles(QVariant(), QVariant(false), QVariant());
    EXPECT_FALSE(h.state().policy.profilesEnabled);
    // toMap gives a copy. Editing it changes nothing until setDNS sends the whole map back with
    // its other values as they were.
    QVariantMap dns = quick.policy().value("dns").toMap();
    dns["enabled"] = true;
    quick.setDNS(dns, false);
    EXPECT_TRUE(h.state().policy.dns.enabled);
    EXPECT_TRUE(std::holds_alternative<FilterCommand::SetDNS>(h.link.commands.back().command.value));
}

TEST(QuickAppModel, QMLReadsTheSingleton) {
    testing::ModelHarness h;
    QuickAppModel quick(*h.model);
    // The singleton must be set before the component is created, since its bindings read AppModel
    // at once.
    QuickAppModel::setShared(&quick);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Velmora.App\nQtObject {\n"
                      "  property string state: AppModel.firewallState\n"
                      "  property string headline: AppModel.statusHeadline\n"
                      "  property int points: AppModel.downSeries.length\n"
                      "  property string section: AppModel.section\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("state").toString(), "off");
    EXPECT_EQ(object->property("headline").toString(),
              "The firewall isn't installed yet. Nothing is being filtered.");
    EXPECT_EQ(object->property("points").toInt(), 300);
    // The same object is read again without being recreated, so the new values can only come from
    // bindings that a notify signal ran again.
    h.connectWith(fx::snapshot());
    EXPECT_EQ(object->property("state").toString(), "active");
    h.model->setSection(AppSection::history);
    EXPECT_EQ(object->property("section").toString(), "history");
}

}  // namespace
}  // namespace velmora
