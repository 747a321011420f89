/*
 * Drives the real shell over an in-memory link, grabs its windows as images and builds the
 * recorded data they show. The fixture connects the model with a snapshot, publishes it to QML and
 * only then loads the windows; the tests then set a style, show a section or the popover, and pass
 * the grabbed image to saveAndCheck. History queries from the screens are answered by historyOf,
 * which filters and sums the same snapshot, so history and live data agree. The busy snapshot is
 * put together in steps whose order matters, because the rules copy names from the apps.
 */
#include "screens/ScreenFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QSet>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "app/core/PreferenceKeys.hpp"

// The screens read the model through the AppModel singleton of Velmora.App.
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace velmora::testing {

// Declared here because busySnapshot calls it before its definition further down, and the header
// doesn't offer it.
void addRulesScreenRules(FilterSnapshot& s);

namespace {

void settle(QQuickWindow* window) {
    // Two frames: bindings that follow the model settle in the first.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::processEvents();
        window->update();
        QTest::qWait(60);
    }
}

void collectTexts(QQuickItem* item, QStringList& out) {
    // Leaving here skips the whole subtree, as children of a hidden or fully transparent item
    // aren't drawn either. Items that are clipped or scrolled out of view still count.
    if (!item->isVisible() || item->opacity() == 0) return;
    QVariant text = item->property("text");
    // The Qt Quick text classes are private, so they are matched by class name. Other items with a
    // "text" property, such as a button, are passed over; the label inside them is collected
    // instead, which avoids listing a text twice.
    const bool showsText = item->inherits("QQuickText") || item->inherits("QQuickTextEdit") ||
                           item->inherits("QQuickTextInput");
    if (showsText && !text.toString().isEmpty()) out << text.toString();
    for (QQuickItem* child : item->childItems()) collectTexts(child, out);
}

}  // namespace

// The answer function is set before connecting, so a query sent while the model connects already
// gets a reply. It captures the snapshot by value because it outlives the argument, which may be a
// temporary. The shared QuickAppModel must be in place before the shell loads, since the QML reads
// it as a singleton.
ScreenFixture::ScreenFixture(const FilterSnapshot& snapshot) {
    harness.link.answerQuery = [snapshot](const HistoryQuery& q) { return historyOf(snapshot, q); };
    harness.connectWith(snapshot);
    quick = std::make_unique<QuickAppModel>(*harness.model);
    QuickAppModel::setShared(quick.get());
    ShellServices services;
    services.model = harness.model.get();
    services.extensions = &harness.extensions;
    services.preferences = &harness.preferences;
    shell = std::make_unique<Shell>(services);
    if (!shell->load()) {
        ADD_FAILURE() << "the shell's windows could not be made";
        // A constructor can't use the ASSERT macros, and the other methods use the windows without
        // checking them, so the whole run stops here.
        std::abort();
    }
}

// The windows go first, while the model their bindings read still exists. The shared pointer is
// then cleared before the members are destroyed, so it doesn't point at a dead object. The harness
// is declared first and so goes last.
ScreenFixture::~ScreenFixture() {
    shell.reset();
    QuickAppModel::setShared(nullptr);
}

// Only writes the preference; nothing is drawn or waited for. A capture in the new style has to go
// through a call that lets the window settle.
void ScreenFixture::setStyle(const QString& style) {
    harness.preferences.set(prefkeys::style, style.toStdString());
}

QImage ScreenFixture::showSection(AppSection section) {
    harness.model->setSection(section);
    QQuickWindow* window = shell->mainWindow();
    // Sets the same size on each call, so a window that an earlier capture made taller comes back
    // to 1200 by 760.
    window->resize(1200, 760);
    shell->showMainWindow();
    // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and can't be
    // used in a function that returns an image.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    settle(window);
    return window->grabWindow();
}

QImage ScreenFixture::showPopover() {
    QQuickWindow* popover = shell->popover();
    // Set before showing, because a window in a test run may lose the focus at any time and the
    // popover has to stay up until it is grabbed.
    popover->setProperty("hideOnDeactivate", false);
    shell->showPopover();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
    settle(popover);
    return popover->grabWindow();
}

QStringList visibleTexts(QQuickWindow* window) {
    QStringList out;
    collectTexts(window->contentItem(), out);
    return out;
}

QString screensDirectory() {
    QString dir = qEnvironmentVariable("VELMORA_SCREENS_DIR");
    // An empty variable counts the same as one that isn't set: the images then go to a "screens"
    // folder under the current directory. mkpath also creates missing parents and accepts a folder
    // that is already there.
    if (dir.isEmpty()) dir = QDir::currentPath() + QStringLiteral("/screens");
    QDir().mkpath(dir);
    return dir;
}

void saveAndCheck(const QImage& image, QQuickWindow* window, const QString& name) {
    // Leaves only this function: the calling test goes on after the failure is recorded.
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    const qreal ratio = window->devicePixelRatio();
    // The grabbed image is in device pixels and the window's size in logical ones. At a ratio of
    // 1.5 a window 1200 wide must give an image 1800 wide.
    EXPECT_EQ(image.width(), qRound(window->width() * ratio)) << name.toStdString();
    EXPECT_EQ(image.height(), qRound(window->height() * ratio)) << name.toStdString();
    // A drawn window has many colours; a blank or failed one has one or two.
    QSet<QRgb> colours;
    // Samples every seventh pixel in both directions, at most 172 × 109 = 18,748 for 1200 by 760
    // at ratio 1. It stops at 64 colours, well past the 16 needed to pass.
    for (int y = 0; y < image.height() && colours.size() < 64; y += 7)
        for (int x = 0; x < image.width() && colours.size() < 64; x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 16) << name.toStdString() << " looks blank";
    const QString path = screensDirectory() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

FilterSnapshot busySnapshot() {
    FilterSnapshot s = fixtures::snapshot({.apps = 400, .connections = 3000, .dnsEvents = 300});
    // Apps to review, one of them changed since its rules were made.
    for (std::size_t i = 0; i < 6; ++i) s.apps[i].needsReview = true;
    s.apps[1].identityChanged = true;
    s.apps[0].identity.displayName = "Firefox";
    s.apps[1].identity.displayName = "Thunderbird";
    s.apps[2].identity.displayName = "Spotify";
    s.counters.blockedToday = 1284;
    s.vpn.state = VPNLinkState::connected;
    s.dns.filtering = true;
    // Both helpers run last: the rules copy the display names set above, so a rule for app 1
    // carries "Thunderbird".
    addProtectionState(s);
    addRulesScreenRules(s);
    return s;
}

FilterSnapshot emptySnapshot() {
    return fixtures::snapshot({.apps = 0, .connections = 0, .dnsEvents = 0});
}

void addProtectionState(FilterSnapshot& s) {
    using fixtures::kNow;
    // All networks share one gateway address and are told apart by their id. Each was first seen
    // 30 days before it was last seen.
    const auto known = [](std::string id, std::string name, bool wifi, std::string profile,
                          bool chosen, Date lastSeen) {
        KnownNetwork n;
        n.id = std::move(id);
        n.name = std::move(name);
        n.isWiFi = wifi;
        n.gatewayIP = "192.168.1.1";
        n.profileID = std::move(profile);
        n.chosenByUser = chosen;
        n.firstSeen = lastSeen - 86400.0 * 30;
        n.lastSeen = lastSeen;
        return n;
    };
    // Last seen from five seconds to 40 days before kNow. Only the café's profile wasn't chosen by
    // the user, so both cases appear.
    s.policy.networks = {
        known("gw:aa:bb:cc:dd:ee:01", "Wired network (router 192.168.1.1)", false, "home", true,
              kNow - 5.0),
        known("gw:aa:bb:cc:dd:ee:02", "Office Wi-Fi", true, "work", true, kNow - 86400.0),
        known("gw:aa:bb:cc:dd:ee:03", "Caf\u00E9 Nordlicht", true, "public", false,
              kNow - 3 * 86400.0),
        known("gw:aa:bb:cc:dd:ee:04", "Hotel Aurora Guest", true, "public", true,
              kNow - 40 * 86400.0),
    };
    // Adjusts the profiles that the base snapshot already has; an id that isn't among them is
    // passed over without notice.
    for (NetworkProfile& profile : s.policy.profiles) {
        if (profile.id == "home") profile.dnsFiltering = true;
        if (profile.id == "public") profile.newAppMode = NewAppMode::ask;
    }
    s.dns.upstream = {"192.168.1.1", "9.9.9.9"};
    s.dns.lists = {DNSListInfo{"ads_trackers", 12, 184233, kNow - 7200.0},
                   DNSListInfo{"malware_phishing", 9, 96412, kNow - 7200.0}};
    s.counters.dnsQueriesToday = 48211;
    s.counters.dnsBlockedToday = 6120;
    // The second entry has an optional time 3000 seconds ahead of kNow; the other entries leave it
    // empty.
    s.policy.dns.allowList = {DomainEntry{"cdn.example-shop.com", kNow - 3600.0, std::nullopt, ""},
                              DomainEntry{"metrics.vendor.io", kNow - 600.0, kNow + 3000.0, ""}};
    s.policy.dns.blockList = {DomainEntry{"ads.tracker-network.com", kNow - 86400.0, {}, ""},
                              DomainEntry{"telemetry.example.org", kNow - 7200.0, {}, ""}};
    s.vpn.interface = "wg0";
    s.vpn.tunnelAddress = "10.66.0.7";
    s.vpn.protocolHint = "WireGuard";
    s.vpn.serverHint = "Zurich CH-12";
    s.vpn.since = kNow - 5400.0;
    s.vpn.evidence = {"The default route goes through wg0.",
                      "VelmoraVPN reported the tunnel as connected."};
    s.velmoraComponents = {
        VelmoraComponent{"net.velmoravpn.client", "VelmoraVPN", kNow - 2.0, 3},
        VelmoraComponent{"net.velmoravpn.helper", "VelmoraVPN helper", kNow - 900.0, 0},
    };
}

}  // namespace velmora::testing

namespace velmora::testing {

// Rules of every kind for the rules screen: app and destination rules of each action, a
// temporary rule limited to a profile, switched-off, imported and prompt-made ones.
void addRulesScreenRules(FilterSnapshot& s) {
    // The id comes from the number of rules at the time of the call, so each rule must be added
    // before the next one is made, or two would share an id. With n rules present the number used
    // is 9000 + n. `ago` is in seconds before kNow.
    const auto make = [&](RuleAction action, RemoteMatch remote, std::size_t app, double ago) {
        FirewallRule r;
        r.id = fixtures::uuidFor(9000 + s.policy.rules.size(), 5);
        r.action = action;
        r.remote = std::move(remote);
        // An index past the end leaves the app fields unset, which makes a rule for any app;
        // SIZE_MAX asks for that on purpose. It also keeps a snapshot with few apps from being
        // read out of range.
        if (app < s.apps.size()) {
            r.appKey = s.apps[app].identity.key;
            r.appName = s.apps[app].identity.displayName;
            r.appPath = s.apps[app].identity.path;
        }
        r.created = fixtures::kNow - 86400 * 3;
        r.modified = fixtures::kNow - ago;
        return r;
    };
    auto& rules = s.policy.rules;
    rules.push_back(make(RuleAction::block, RemoteMatch::domain("doubleclick.net"), SIZE_MAX, 600));
    rules.push_back(make(RuleAction::allow, RemoteMatch::host("api.spotify.com"), 2, 1200));
    auto mail = make(RuleAction::ask, RemoteMatch::any(), 1, 3000);
    mail.direction = RuleDirection::inbound;
    mail.port = PortMatch::single(993);
    mail.proto = RuleProtocol::tcp;
    mail.note = "IMAP from the office";
    rules.push_back(mail);
    // Changed 60 seconds ago, the latest of all the rules added here, and limited to the home
    // profile for one more hour. RulesCaptures expects it in the first row.
    auto temporary = make(RuleAction::allow, RemoteMatch::cidr("10.0.0.0/8"), 0, 60);
    temporary.expires = fixtures::kNow + 3600;
    temporary.profileIDs = std::vector<std::string>{"home"};
    rules.push_back(temporary);
    // Covers two cases in one rule: switched off, and made from a prompt.
    auto off = make(RuleAction::block, RemoteMatch::ip("203.0.113.50"), 3, 7200);
    off.enabled = false;
    off.provenance = RuleProvenance::prompt;
    rules.push_back(off);
    auto imported = make(RuleAction::block, RemoteMatch::localNetwork(), 4, 9000);
    imported.provenance = RuleProvenance::imported;
    imported.port = PortMatch::range(6881, 6889);
    rules.push_back(imported);
    // Thirty more rules make the list long: even numbers block, odd ones allow, for apps 10 to 39.
    // Their ages of 10,000 to 10,029 seconds make them older than the six above.
    for (std::size_t i = 0; i < 30; ++i)
        rules.push_back(make(i % 2 ? RuleAction::allow : RuleAction::block,
                             RemoteMatch::host("cdn" + std::to_string(i) + ".example.net"), 10 + i,
                             10000.0 + double(i)));
}

namespace {

// Ignores case. A missing text never matches, and an empty needle matches any text that isn't
// empty.
bool containsText(const std::optional<std::string>& haystack, const std::string& needle) {
    if (!haystack) return false;
    auto it = std::search(haystack->begin(), haystack->end(), needle.begin(), needle.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    return it != haystack->end();
}

HistoryEvent historyEvent(const ConnectionRecord& r, std::int64_t id) {
    HistoryEvent e;
    e.id = id;
    e.time = r.startedAt;
    e.appKey = r.appKey;
    e.appName = r.appName;
    e.direction = r.direction;
    e.proto = r.proto;
    e.remoteAddress = r.remoteAddress;
    e.remoteHost = r.remoteHost;
    e.remotePort = r.remotePort;
    e.scope = r.scope;
    e.route = r.route;
    e.verdict = r.verdict;
    e.reason = r.reason;
    e.stage = r.stage;
    e.bytesIn = r.bytesIn;
    e.bytesOut = r.bytesOut;
    return e;
}

}  // namespace

HistoryResult historyOf(const FilterSnapshot& snapshot, const HistoryQuery& q) {
    HistoryResult result;
    // Zero or a negative limit becomes 1, which also keeps a negative number from turning into a
    // huge unsigned one.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(q.limit, 1));
    if (q.kind == HistoryQuery::Kind::dns) {
        // Walks backwards, so the look-ups recorded last come first. Of the query's filters only
        // the search applies here, to the domain or the app's name.
        for (auto it = snapshot.dnsEvents.rbegin(); it != snapshot.dnsEvents.rend(); ++it) {
            if (q.search && !containsText(it->name, *q.search) &&
                !containsText(it->appName, *q.search))
                continue;
            DNSEvent e = *it;
            e.blocked = true;  // the database keeps blocked look-ups only
            // An allowed look-up has just been turned into a blocked one, so its reason has to
            // change with it.
            if (e.reason == "Allowed.") e.reason = "On your block list.";
            if (result.dnsEvents.size() < limit) result.dnsEvents.push_back(std::move(e));
        }
        return result;
    }
    std::vector<const ConnectionRecord*> rows;
    for (const ConnectionRecord& r : snapshot.connections) {
        // The app filter applies to event queries only; totals go over all apps, though the
        // filters below still narrow them.
        if (q.kind == HistoryQuery::Kind::events && q.appKey && r.appKey != *q.appKey) continue;
        if (q.onlyBlocked && r.verdict != Verdict::blocked) continue;
        if (q.onlyKillSwitch && r.stage != "killSwitch" && r.stage != "lockdown") continue;
        if (q.direction && r.direction != *q.direction) continue;
        if (q.search && !containsText(r.remoteHost, *q.search) &&
            !containsText(r.remoteAddress, *q.search) &&
            !containsText(std::optional<std::string>(r.appName), *q.search))
            continue;
        rows.push_back(&r);
    }
    // Stable, so connections that started at the same moment keep the snapshot's order and
    // repeated queries give the same list.
    std::stable_sort(rows.begin(), rows.end(),
                     [](auto* a, auto* b) { return a->startedAt > b->startedAt; });
    if (q.kind == HistoryQuery::Kind::events) {
        for (const ConnectionRecord* r : rows) {
            if (result.events.size() == limit) break;
            // The id is the record's position in the snapshot plus one: the first record is 1, and
            // a record keeps its id whichever filter is used. This works because the rows point
            // into the snapshot's own vector.
            result.events.push_back(
                historyEvent(*r, static_cast<std::int64_t>(r - snapshot.connections.data()) + 1));
        }
        return result;
    }
    std::map<std::string, AppTotal> totals;
    std::map<std::string, std::set<std::string>> destinations;
    for (const ConnectionRecord* r : rows) {
        AppTotal& t = totals[r->appKey];
        t.appKey = r->appKey;
        // Overwritten by each row, and the rows run from newest to oldest, so the name of the
        // app's oldest matching connection remains.
        t.appName = r->appName;
        ++t.connections;
        if (r->verdict == Verdict::blocked) ++t.blocked;
        t.bytesIn += r->bytesIn;
        t.bytesOut += r->bytesOut;
        // Counts distinct host names, using the address where there is no name. Two addresses of
        // one host count once, and records with neither share a single empty entry.
        destinations[r->appKey].insert(r->remoteHost.value_or(r->remoteAddress.value_or("")));
    }
    for (auto& [key, t] : totals) {
        t.destinations = static_cast<std::int64_t>(destinations[key].size());
        result.appTotals.push_back(t);
    }
    // The map hands the totals over in key order, and the stable sort keeps that order among apps
    // with equally many connections. Cutting to the limit comes after it, so the busiest apps are
    // the ones kept.
    std::stable_sort(
        result.appTotals.begin(), result.appTotals.end(),
        [](const AppTotal& a, const AppTotal& b) { return a.connections > b.connections; });
    if (result.appTotals.size() > limit) result.appTotals.resize(limit);
    return result;
}

}  // namespace velmora::testing
