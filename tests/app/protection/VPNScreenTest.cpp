// The VPN screen: the tunnel's states, the components, the kill switch and its confirmation,
// Lockdown, and the recent blocks with their loads.
#include <gtest/gtest.h>

#include "app/core/DesktopEntry.hpp"
#include "app/design/Formatters.hpp"
#include "app/screens/protection/VPNScreen.hpp"
#include "app/screens/protection/VPNTexts.hpp"
#include "protection/ProtectionHarness.hpp"

namespace velmora::protection {
namespace {

using testing::fixtures::kNow;

TEST(Tunnel, StatesAndTheirButtons) {
    struct Case {
        VPNLinkState state;
        bool clientFound;
        const char* label;
        Tone tone;
        const char* button;
    };
    // Whether the client is installed changes the texts when there is no tunnel: the two
    // disconnected rows differ in that flag alone, and read "Not installed" with "Get VelmoraVPN"
    // or "Not connected" with "Open VelmoraVPN".
    const Case cases[] = {
        {VPNLinkState::connected, true, "Connected", Tone::secure, "Open VelmoraVPN"},
        {VPNLinkState::connecting, true, "Connecting\u2026", Tone::warning, "Open VelmoraVPN"},
        {VPNLinkState::disconnected, false, "Not installed", Tone::warning, "Get VelmoraVPN"},
        {VPNLinkState::disconnected, true, "Not connected", Tone::warning, "Open VelmoraVPN"},
        {VPNLinkState::otherVPN, true, "Another VPN is active", Tone::warning, "Open VelmoraVPN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AppState s = AppState::initial(kNow);
        s.vpn.state = c.state;
        // Left unset, the path means that no client was found, which is how the "Not installed"
        // row gets its state.
        if (c.clientFound) s.velmoraAppURL = "/usr/share/applications/velmoravpn.desktop";
        EXPECT_EQ(tunnelState(s).label, c.label);
        EXPECT_EQ(tunnelState(s).tone, c.tone);
        EXPECT_EQ(vpnAppButton(s), c.button);
        // Comparing the two booleans checks both directions: the note must be there for another
        // VPN and absent in the other states.
        EXPECT_EQ(otherVPNNote(s).has_value(), c.state == VPNLinkState::otherVPN);
    }
}

TEST(Tunnel, MissingFiguresShowADash) {
    AppState s = AppState::initial(kNow);
    auto rows = tunnelRows(s);
    ASSERT_EQ(rows.size(), 6u);
    // Covers rows 1 to 5; the label is added to the message because the row number alone would not
    // say which figure failed.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].value, "\u2014") << rows[i].label;
    s.vpn.interface = "wg0";
    s.vpn.serverHint = "Zurich";
    rows = tunnelRows(s);
    EXPECT_EQ(rows[1].value, "wg0");
    EXPECT_EQ(rows[4].value, "Zurich");
}

TEST(Components, MostRecentFirstActiveOnesSaySo) {
    AppState s = AppState::initial(kNow);
    EXPECT_EQ(componentsEmptyText(s), "VelmoraVPN isn't installed on this computer.");
    s.velmoraAppURL = "/usr/share/applications/velmoravpn.desktop";
    EXPECT_EQ(componentsEmptyText(s), "VelmoraVPN parts appear here the first time they connect.");
    // Helper, VelmoraVPN, Daemon become VelmoraVPN, Helper, Daemon: 10 seconds ago comes before
    // the two that tie at 600, and a stable sort keeps those in order. The entry ending in 2 reads
    // "Active", while those ending in 0 show their time.
    s.components = {{"net.velmoravpn.helper", "Helper", kNow - 600, 0},
                    {"net.velmoravpn.app", "VelmoraVPN", kNow - 10, 2},
                    {"net.velmoravpn.daemon", "Daemon", kNow - 600, 0}};
    const auto rows = componentRows(s, kNow);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status, "Active");
    EXPECT_EQ(rows[1].name, "Helper");  // equal times keep the model's order
    EXPECT_EQ(rows[1].status, "10 min ago");
    EXPECT_EQ(rows[2].name, "Daemon");
    EXPECT_EQ(componentsEmptyText(s), std::nullopt);
}

TEST(KillSwitch, TheChipFollowsTheModeInForceAndTheBannerNamesTheProfile) {
    struct Case {
        const char* what;
        KillSwitchMode global;
        // nullopt leaves the global mode in force; a value replaces it for networks using the
        // profile.
        std::optional<KillSwitchMode> profile;
        VPNLinkState vpn;
        const char* chip;
        std::optional<std::string> banner;
    };
    // "Armed" needs a connected tunnel, so both connecting and another VPN read "Blocking". In the
    // fifth row the profile's off wins over the global strict, and the banner explains the
    // difference. In the last row both say vpnOnly, nothing differs, and no banner is shown.
    const Case cases[] = {
        {"off", KillSwitchMode::off, std::nullopt, VPNLinkState::disconnected, "Off", std::nullopt},
        {"holding", KillSwitchMode::vpnOnly, std::nullopt, VPNLinkState::connecting, "Blocking",
         std::nullopt},
        {"another VPN does not count", KillSwitchMode::strict, std::nullopt, VPNLinkState::otherVPN,
         "Blocking", std::nullopt},
        {"armed", KillSwitchMode::vpnOnly, std::nullopt, VPNLinkState::connected, "Armed",
         std::nullopt},
        {"the profile turns it off", KillSwitchMode::strict, KillSwitchMode::off,
         VPNLinkState::disconnected, "Off", "The Work profile sets the kill switch to Off"},
        {"the profile sets the same", KillSwitchMode::vpnOnly, KillSwitchMode::vpnOnly,
         VPNLinkState::connected, "Armed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppState s = AppState::initial(kNow);
        s.connected = true;
        s.policy.settings.killSwitch = c.global;
        for (auto& p : s.policy.profiles) {
            // Assigning nullopt also clears any mode the initial profile might carry, so the rows
            // without a profile mode do follow the global one.
            if (p.id == "work") p.killSwitch = c.profile;
        }
        // Puts the changed profile in force; its mode matters to the chip just because the current
        // network uses it.
        s.network.profileID = "work";
        s.vpn.state = c.vpn;
        EXPECT_EQ(killSwitchChip(s).label, c.chip);
        EXPECT_EQ(killSwitchOverrideTitle(s), c.banner);
    }
    EXPECT_TRUE(killSwitchExplanation(KillSwitchMode::strict).starts_with("As VPN only"));
    EXPECT_EQ(killSwitchExplanation(KillSwitchMode::off),
              "No extra blocking when VelmoraVPN isn't connected. Your app rules still apply.");
}

TEST(Lockdown, TheChipSaysSinceWhen) {
    AppState s = AppState::initial(kNow);
    EXPECT_EQ(lockdownChip(s, kNow), std::nullopt);
    s.policy.settings.lockdown = true;
    // Lockdown can be on with no start time recorded; the chip then says "now" instead of leaving
    // the time out.
    EXPECT_EQ(lockdownChip(s, kNow), "On since now");
    s.policy.settings.lockdownSince = kNow - 30;
    // The expected text is built with the same formatter, so this checks which time is shown and
    // not how times are written.
    EXPECT_EQ(lockdownChip(s, kNow), "On since " + formatTimestamp(kNow - 30, kNow));
}

// The id is also the event's age in seconds: event 5 happened 5 seconds before kNow. A list built
// with rising ids therefore runs from newest to oldest.
HistoryEvent blockEvent(std::int64_t id, std::optional<std::string> host,
                        std::optional<std::string> address, std::optional<std::string> stage) {
    HistoryEvent e;
    e.id = id;
    e.time = kNow - static_cast<double>(id);
    e.appName = "Firefox";
    e.remoteHost = std::move(host);
    e.remoteAddress = std::move(address);
    e.stage = std::move(stage);
    return e;
}

TEST(RecentBlocks, TwelveAtMostWithTheirDestinationAndStage) {
    // The first three events step through the choice of destination: the host wins over the
    // address, the address stands in for a missing host, and with neither the row says "Unknown".
    std::vector<HistoryEvent> events = {blockEvent(1, "example.com", "1.2.3.4", "lockdown"),
                                        blockEvent(2, std::nullopt, "1.2.3.4", "killSwitch"),
                                        blockEvent(3, std::nullopt, std::nullopt, std::nullopt)};
    // Ids 4 to 13 bring the total to 13, one more than the rows may show, so event 13 is cut and
    // row 11 is event 12.
    for (std::int64_t i = 4; i <= 13; ++i) events.push_back(blockEvent(i, "x.org", {}, {}));
    const auto rows = blockRows(events, kNow);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].text, "Firefox \u2192 example.com");
    EXPECT_EQ(rows[0].stage, "Lockdown");
    EXPECT_EQ(rows[1].text, "Firefox \u2192 1.2.3.4");
    EXPECT_EQ(rows[1].stage, "Kill switch");
    EXPECT_EQ(rows[2].text, "Firefox \u2192 Unknown");
    // The third event has no stage, and the row takes it as the kill switch's.
    EXPECT_EQ(rows[2].stage, "Kill switch");
    EXPECT_EQ(rows[11].id, "12");

    const HistoryQuery q = leakQuery();
    EXPECT_EQ(q.kind, HistoryQuery::Kind::events);
    EXPECT_EQ(q.window, HistoryWindow::day);
    EXPECT_TRUE(q.onlyKillSwitch);
    EXPECT_FALSE(q.onlyBlocked);
    // More events are asked for than the twelve rows that `blockRows` returns at most.
    EXPECT_EQ(q.limit, 50);
    EXPECT_EQ(q.appKey, std::nullopt);
    EXPECT_EQ(q.search, std::nullopt);
}

// `redraws` comes before the screen because the screen's callback counts in it. The screen is held
// by a pointer so that a test can destroy it early, while the harness and the counter live on.
struct VPNScreenTest : ::testing::Test {
    testing::ProtectionHarness h;
    int redraws = 0;
    std::unique_ptr<VPNScreen> screen =
        std::make_unique<VPNScreen>(*h.model, [this] { ++redraws; });

    // One event per reply; its id tells which of several replies the screen kept.
    HistoryResult blocks(std::int64_t first) {
        HistoryResult r;
        r.events = {blockEvent(first, "a.com", {}, "lockdown")};
        return r;
    }
    // Changes the state in the model through a live update, with the current counters copied in so
    // that they stay as they are. The tests then call `vpnStateChanged` themselves to tell the
    // screen.
    void setVPN(VPNLinkState state) {
        LiveDelta delta;
        VPNStatus vpn;
        vpn.state = state;
        delta.vpn = vpn;
        delta.counters = h.state().counters;
        h.link.pushDelta(delta);
        h.run();
    }
};

TEST_F(VPNScreenTest, StrictAsksFirstAndOtherModesActAtOnce) {
    screen->pickMode(KillSwitchMode::vpnOnly);
    EXPECT_EQ(h.state().policy.settings.killSwitch, KillSwitchMode::vpnOnly);  // at once
    auto sent = h.pending<FilterCommand::SetSettings>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->settings.killSwitch, KillSwitchMode::vpnOnly);
    // Empties the queue, so the check further down that strict sends nothing is not upset by this
    // command.
    h.answerAll();

    screen->pickMode(KillSwitchMode::strict);
    EXPECT_TRUE(screen->confirmStrict);
    // While the question is open, the mode chosen before stays in force, and cancelling leaves it
    // there too.
    EXPECT_EQ(h.state().policy.settings.killSwitch, KillSwitchMode::vpnOnly);
    EXPECT_TRUE(h.link.commands.empty());
    screen->closeStrictConfirmation();  // cancelled
    EXPECT_FALSE(screen->confirmStrict);
    EXPECT_EQ(h.state().policy.settings.killSwitch, KillSwitchMode::vpnOnly);

    screen->pickMode(KillSwitchMode::strict);
    screen->useStrict();
    EXPECT_FALSE(screen->confirmStrict);
    EXPECT_EQ(h.state().policy.settings.killSwitch, KillSwitchMode::strict);
    h.answerAll();
    screen->pickMode(KillSwitchMode::strict);  // already strict: no question
    EXPECT_FALSE(screen->confirmStrict);
    // Picking the mode already in force still sends the settings; what it skips is the question.
    ASSERT_TRUE(h.pending<FilterCommand::SetSettings>());
    h.answerAll();

    // The two edits follow each other with no reply between them. Both changes and the strict mode
    // survive, so the second edit is built on the state the first one left.
    screen->setAllowsLAN(false);
    screen->setAllowsCaptivePortal(false);
    EXPECT_FALSE(h.state().policy.settings.killSwitchAllowsLAN);
    EXPECT_FALSE(h.state().policy.settings.killSwitchAllowsCaptivePortal);
    EXPECT_EQ(h.state().policy.settings.killSwitch, KillSwitchMode::strict);
}

TEST_F(VPNScreenTest, LockdownOnAsksFirstOffActsAtOnce) {
    // One button serves both directions: with Lockdown off it opens the question and changes
    // nothing; with it on, as further down, it turns Lockdown off without asking.
    screen->lockdownButton();
    EXPECT_TRUE(screen->confirmLockdown);
    EXPECT_FALSE(h.state().policy.settings.lockdown);
    screen->closeLockdownConfirmation();
    EXPECT_FALSE(h.state().policy.settings.lockdown);
    screen->lockdownButton();
    screen->turnOnLockdown();
    EXPECT_TRUE(h.state().policy.settings.lockdown);
    EXPECT_FALSE(screen->confirmLockdown);
    h.answerAll();
    screen->lockdownButton();
    EXPECT_FALSE(screen->confirmLockdown);
    EXPECT_FALSE(h.state().policy.settings.lockdown);
}

TEST_F(VPNScreenTest, BlocksLoadOnOpeningAndOnlyTheNewestLoadIsKept) {
    // Building the screen in the fixture has already sent the first load, which is left unanswered
    // on purpose so that it overlaps the second.
    ASSERT_EQ(h.link.queries.size(), 1u);
    EXPECT_TRUE(h.link.queries.front().query.onlyKillSwitch);
    setVPN(VPNLinkState::connected);
    // The new state starts a second load while the first still waits. From here on the first one's
    // answer is out of date.
    screen->vpnStateChanged();
    ASSERT_EQ(h.link.queries.size(), 2u);
    // The screen compares with the state it last saw, so being told again without a change does
    // not send a query.
    screen->vpnStateChanged();  // the same state: no new load
    EXPECT_EQ(h.link.queries.size(), 2u);

    // A dropped answer must leave no trace: no events are stored and no redraw is asked for. The
    // next answer, with id 2, belongs to the newest load and causes the one redraw.
    h.link.replyQuery(blocks(1));  // the first load's answer comes late: dropped
    EXPECT_TRUE(screen->leakEvents().empty());
    EXPECT_EQ(redraws, 0);
    h.link.replyQuery(blocks(2));
    ASSERT_EQ(screen->leakEvents().size(), 1u);
    EXPECT_EQ(screen->leakEvents()[0].id, 2);
    EXPECT_EQ(redraws, 1);

    // Lockdown does not reload; a reply after the screen is gone is dropped.
    screen->lockdownButton();
    screen->turnOnLockdown();
    EXPECT_TRUE(h.link.queries.empty());
    // Starts another load, so that a query is still waiting when the screen is destroyed. Its
    // answer arrives afterwards and must not reach the destroyed screen; the count staying at 1
    // shows that the callback was not run.
    setVPN(VPNLinkState::disconnected);
    screen->vpnStateChanged();
    screen.reset();
    h.link.replyQuery(blocks(3));
    EXPECT_EQ(redraws, 1);
}

TEST_F(VPNScreenTest, TheVPNClientOpensOrItsPageDoes) {
    // The fixture sets no client path, so the call takes the branch for a missing client and opens
    // the download page, once.
    h.model->openVPNApp();
    ASSERT_EQ(h.recorded.opened.size(), 1u);
    EXPECT_EQ(h.recorded.opened[0], h.model->services().downloadPage);
}

}  // namespace
}  // namespace velmora::protection

namespace velmora {
namespace {

TEST(VPNClientEntry, OnlyTheProgramOfTheEntryIsStarted) {
    // The program is given by name and looked up in the directories passed as the second argument.
    // The quoted command and the %u after it are arguments and are left out of the result.
    const auto sh = desktopEntryExecutable(
        "[Desktop Entry]\nName=VelmoraVPN\nExec=sh -c 'touch /tmp/x' %u\n", "/usr/bin:/bin");
    ASSERT_TRUE(sh);
    // Whether sh is found in /usr/bin or /bin depends on the machine, so the test asks for an
    // absolute path and not for a fixed one.
    EXPECT_EQ(sh->front(), '/');
    EXPECT_EQ(sh->find(' '), std::string::npos);  // the arguments are not part of it
    // %u is a placeholder for an address and names no program, so nothing is left to start.
    EXPECT_EQ(desktopEntryExecutable("[Desktop Entry]\nExec=%u\n", "/usr/bin"), std::nullopt);
    // A relative path containing a slash is refused; it is neither joined to the search
    // directories nor resolved against the current one.
    EXPECT_EQ(desktopEntryExecutable("[Desktop Entry]\nExec=bin/velmoravpn\n", "/usr/bin"),
              std::nullopt);
    // The same sh is found in the first check, so the refusal here comes from the group: an Exec
    // line outside [Desktop Entry] does not count.
    EXPECT_EQ(desktopEntryExecutable("[Other]\nExec=sh\n", "/usr/bin:/bin"), std::nullopt);
}

}  // namespace
}  // namespace velmora
