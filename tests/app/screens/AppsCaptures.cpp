// The apps screen in the screenshot run: the busy list with the detail of the first listed
// app in both styles, an app chosen with its permissions, destinations and rules, and a fresh
// installation's empty list and placeholder. The detail's history queries are answered with
// a day of destinations.
#include <gtest/gtest.h>

#include <QTest>

#include "screens/ScreenFixture.hpp"

namespace velmora::testing {
namespace {

// Draws the apps screen from a reshaped busy snapshot and checks both the image and the visible
// texts. In the two busy tests the link's automatic answers are switched off, so the detail's
// history queries wait in the link's queue until answerHistory replies with fixed totals and
// destinations. showApps keeps the order this needs: show the section so the queries are sent,
// answer them, then draw again. The expected texts depend on the numbers and rules set in these
// helpers, so both must change together.
const QStringList kAppsStyles{QStringLiteral("glass"), QStringLiteral("signal")};

// The busy fixture with apps signed by other developers (the fixture's own apps carry the
// maker's team), one VelmoraVPN component, and rules for Firefox.
FilterSnapshot appsSnapshot() {
    FilterSnapshot s = busySnapshot();
    // Firefox and Thunderbird carry only the rules these captures give them.
    std::erase_if(s.policy.rules, [&](const FirewallRule& r) {
        return r.appKey == s.apps[0].identity.key || r.appKey == s.apps[1].identity.key;
    });
    // Gives each app its own team, "T1000" for the first and "T1001" for the second. The loop runs
    // before the lines for single apps below, since it would overwrite the teams they set.
    for (std::size_t i = 0; i < s.apps.size(); ++i) {
        s.apps[i].identity.teamID = "T" + std::to_string(1000 + i);
        // Each ninth app gets a blocked count: app 9 gets 9 and app 45 gets 5, while app 0 comes
        // out at 0 because its remainder is 0.
        s.apps[i].blocked = i % 9 == 0 ? static_cast<std::int64_t>(i % 40) : 0;
    }
    // A reference into the snapshot's apps, so the changes land in the result. The key is left
    // alone, because the rules below and the selection by fixture key both find the app through
    // it.
    AppIdentity& firefox = s.apps[0].identity;
    firefox.signingID = "org.mozilla.firefox";
    firefox.path = "/usr/lib/firefox-esr/firefox-esr";
    firefox.teamID = "43AQ936H96";
    // First seen 25 minutes before the fixture's now, which makes the app show as new.
    s.apps[0].firstSeen = fixtures::kNow - 1500.0;
    // The earlier signer differs from the team "T1001" set in the loop. This makes the second app,
    // Thunderbird, the changed one that heads the list.
    s.apps[1].previousSigner = "Mozilla Corporation (43AQ936H96)";
    s.apps[6].identity.displayName = "VelmoraVPN";
    s.apps[6].identity.teamID = "K8RW2TF417";

    const Date now = fixtures::kNow;
    // The plain allow rule is also the pattern for the other three, which copy its app, name and
    // time of change and then alter what differs.
    FirewallRule allowOut;
    allowOut.appKey = firefox.key;
    allowOut.appName = firefox.displayName;
    allowOut.action = RuleAction::allow;
    allowOut.modified = now - 7200.0;
    FirewallRule telemetry = allowOut;
    // A copy takes over the id as well, so each copied rule needs a new one to remain a rule of
    // its own.
    telemetry.id = UUID::random();
    telemetry.action = RuleAction::block;
    telemetry.remote = RemoteMatch::domain("telemetry.mozilla.org");
    // Copied from the plain rule and not from the blocking one, so it carries no remote. It is the
    // one rule here with an end, an hour after the fixture's now.
    FirewallRule later = allowOut;
    later.id = UUID::random();
    later.action = RuleAction::ask;
    later.direction = RuleDirection::inbound;
    later.port = PortMatch::single(8080);
    later.expires = now + 3600.0;
    FirewallRule off = allowOut;
    off.id = UUID::random();
    off.remote = RemoteMatch::host("updates.example.org");
    off.enabled = false;
    s.policy.rules.insert(s.policy.rules.end(), {allowOut, telemetry, later, off});
    return s;
}

// A query for app totals gets one total and any other kind gets the destination rows. The numbers
// are the same for whichever app is asked about, so both tests can expect the same figures.
HistoryResult historyFor(const HistoryQuery& query) {
    HistoryResult r;
    if (query.kind == HistoryQuery::Kind::appTotals) {
        AppTotal t;
        t.appKey = query.appKey.value_or("");
        t.connections = 1842;
        t.destinations = 37;
        t.bytesIn = 412'000'000;
        t.bytesOut = 18'400'000;
        t.blocked = 23;
        r.appTotals = {t};
        return r;
    }
    // The address may be null, and ago counts seconds back from the fixture's now.
    struct Row {
        const char* destination;
        const char* address;
        FlowDirection direction;
        std::int64_t connections, blocked;
        std::uint64_t bytes;
        NetScope scope;
        double ago;
    };
    // The rows differ on purpose: an outbound one without blocks, one partly blocked (23 of 96),
    // an inbound one on the local network, one without an address, and one fully blocked (3 of 3)
    // that moved no bytes.
    const Row rows[] = {
        {"www.mozilla.org", "203.0.113.5", FlowDirection::outbound, 412, 0, 182'000'000,
         NetScope::internet, 40},
        {"telemetry.mozilla.org", "203.0.113.9", FlowDirection::outbound, 96, 23, 120'000,
         NetScope::internet, 300},
        {"192.168.1.20", "192.168.1.20", FlowDirection::inbound, 1, 0, 4'200, NetScope::localNetwork,
         1800},
        {"detectportal.example.net", nullptr, FlowDirection::outbound, 2, 0, 900,
         NetScope::internet, 5400},
        {"Unknown", nullptr, FlowDirection::outbound, 3, 3, 0, NetScope::unknown, 7200},
    };
    for (const Row& row : rows) {
        DestinationTotal d;
        d.destination = row.destination;
        // A null pointer must not be turned into a string, so a row without an address leaves the
        // field as it was constructed.
        if (row.address) d.address = row.address;
        d.direction = row.direction;
        d.connections = row.connections;
        d.blocked = row.blocked;
        // All of a row's bytes count as received; the sent bytes keep their default.
        d.bytesIn = row.bytes;
        d.scope = row.scope;
        d.lastSeen = fixtures::kNow - row.ago;
        r.destinations.push_back(d);
    }
    return r;
}

void answerHistory(ScreenFixture& screens) {
    auto& queries = screens.harness.link.queries;
    while (!queries.empty()) {
        // The query is copied first because the reply takes it off the queue. Emptiness is tested
        // anew in each pass, so queries sent in response to a reply are answered too.
        const HistoryQuery query = queries.front().query;
        screens.harness.link.replyQuery(historyFor(query));
    }
}

// Shows the apps section, answers the detail's load and draws again.
QImage showApps(ScreenFixture& screens) {
    // This first image is dropped, since it is drawn before the detail has its answers.
    screens.showSection(AppSection::apps);
    answerHistory(screens);
    return screens.showSection(AppSection::apps);
}

TEST(AppsCaptures, TheBusyListInBothStyles) {
    ScreenFixture screens(appsSnapshot());
    screens.harness.link.answerQuery = nullptr;  // the detail's loads are answered below
    for (const QString& style : kAppsStyles) {
        SCOPED_TRACE(style.toStdString());
        screens.setStyle(style);
        screens.harness.model->setSection(AppSection::overview);  // the screen starts over
        const QImage image = showApps(screens);
        saveAndCheck(image, screens.shell->mainWindow(), style + QStringLiteral("-apps-busy"));
        const QStringList texts = visibleTexts(screens.shell->mainWindow());
        EXPECT_TRUE(texts.contains("Find an app"));
        EXPECT_TRUE(texts.contains("Thunderbird"));
        EXPECT_TRUE(texts.contains("CHANGED"));
        EXPECT_TRUE(texts.contains("NEW"));
        // The changed app heads the list and fills the detail.
        EXPECT_TRUE(texts.contains("This app has changed"));
        EXPECT_TRUE(texts.contains("Trust this version"));
        EXPECT_TRUE(texts.contains("1,842"));
        EXPECT_TRUE(texts.contains("www.mozilla.org"));
        EXPECT_TRUE(texts.contains("23 blocked"));
        // Holds only because appsSnapshot removes the busy fixture's rules for this app and adds
        // none back.
        EXPECT_TRUE(texts.contains("No rules yet. Thunderbird follows the default for new apps."));
        // A query left without an answer would show here.
        EXPECT_FALSE(texts.contains("Loading\u2026"));
    }
}

TEST(AppsCaptures, AnAppChosenWithItsPermissionsAndRules) {
    ScreenFixture screens(appsSnapshot());
    screens.harness.link.answerQuery = nullptr;  // the detail's loads are answered below
    for (const QString& style : kAppsStyles) {
        SCOPED_TRACE(style.toStdString());
        screens.setStyle(style);
        screens.harness.model->setSection(AppSection::overview);
        // The app is chosen before the section is shown, so the queries answered in showApps are
        // already for this app.
        screens.harness.model->setSelectedApp(fixtures::appKey(0));
        showApps(screens);
        // Tall enough for the whole detail, down to its facts.
        QQuickWindow* window = screens.shell->mainWindow();
        // The new size needs time to reach the layout, hence the wait and a fresh grab in place of
        // the image showApps returned.
        window->resize(1200, 1700);
        QTest::qWait(150);
        const QImage image = window->grabWindow();
        saveAndCheck(image, window, style + QStringLiteral("-apps-selected"));
        const QStringList texts = visibleTexts(screens.shell->mainWindow());
        EXPECT_TRUE(texts.contains("Firefox"));
        EXPECT_TRUE(texts.contains("org.mozilla.firefox"));
        EXPECT_TRUE(texts.contains("New app"));
        EXPECT_TRUE(texts.contains("Permissions"));
        EXPECT_TRUE(texts.contains("Outbound"));
        EXPECT_TRUE(texts.contains("Rules for this app"));
        // filter matches parts of texts, so this counts each text holding "Until ". One is right
        // because a single rule of this app expires.
        EXPECT_TRUE(texts.filter("Until ").size() == 1);
        // Built from the first row of historyFor: internet scope, 412 connections, last seen 40
        // seconds before now.
        EXPECT_TRUE(texts.contains("Internet \u00b7 412 connections \u00b7 last 40s ago"));
    }
}

TEST(AppsCaptures, AFreshInstallationHasNoApps) {
    ScreenFixture screens(emptySnapshot());
    screens.setStyle(QStringLiteral("glass"));
    const QImage image = screens.showSection(AppSection::apps);
    saveAndCheck(image, screens.shell->mainWindow(), QStringLiteral("glass-apps-empty"));
    const QStringList texts = visibleTexts(screens.shell->mainWindow());
    EXPECT_TRUE(texts.contains("Apps appear here the first time they use the network."));
    EXPECT_TRUE(
        texts.contains("Pick an app to see where it connects and set what it's allowed to do."));
    EXPECT_TRUE(screens.harness.link.queries.empty());
}

}  // namespace
}  // namespace velmora::testing
