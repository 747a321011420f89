// The history screen on the in-memory link: the load key and the queries a load sends, the
// generation guard against superseded loads, the delete, the export and the screen's texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/screens/history-settings/HistoryCSV.hpp"
#include "app/screens/history-settings/HistoryScreen.hpp"
#include "app/screens/history-settings/HistoryTexts.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

using testing::ModelHarness;
using Kind = HistoryQuery::Kind;

// The app serves as both key and name. There is no host, so titles and exports have only the
// address to show; the id is its last part and should stay below 256.
HistoryEvent event(std::int64_t id, std::string app = "Firefox") {
    HistoryEvent e;
    e.id = id;
    e.time = testing::fixtures::kNow - static_cast<double>(id);
    e.appKey = app;
    e.appName = app;
    e.remoteAddress = "203.0.113." + std::to_string(id);
    e.remotePort = 443;
    e.reason = "Your rule: Allow " + app + ".";
    return e;
}

HistoryResult events(std::vector<HistoryEvent> rows) {
    HistoryResult r;
    r.events = std::move(rows);
    return r;
}

HistoryResult totals(std::vector<std::string> apps) {
    HistoryResult r;
    for (auto& app : apps) {
        AppTotal t;
        t.appKey = app;
        t.appName = app;
        r.appTotals.push_back(t);
    }
    return r;
}

// Connecting may send commands of its own. They are cleared so that tests can count theirs from
// zero. The screen is built on the connected model but loads nothing until start() or a key
// change.
struct HistoryScreenTest : ::testing::Test {
    HistoryScreenTest() {
        harness.connectWith(testing::fixtures::snapshot());
        harness.link.commands.clear();
    }
    // Copies the queries still waiting, oldest first, without answering them. Answered ones are
    // gone from the queue, so counts run from the last answerAll().
    std::vector<HistoryQuery> sent() const {
        std::vector<HistoryQuery> out;
        for (const auto& call : harness.link.queries) out.push_back(call.query);
        return out;
    }
    // Replies in queue order. A look-ups query also gets the totals reply, which carries no
    // look-ups and so ends that load with an empty list.
    void answerAll() {
        while (!harness.link.queries.empty()) {
            const Kind kind = harness.link.queries.front().query.kind;
            harness.link.replyQuery(kind == Kind::events ? events({event(1)})
                                                         : totals({"Firefox"}));
        }
    }
    ModelHarness harness;
    HistoryScreen screen{*harness.model};
};

TEST_F(HistoryScreenTest, FirstDisplaySendsTheEventsAndTotalsQueries) {
    // The key joins mode, window, only blocked, only kill switch, direction, search and app. A
    // missing direction or app is written as a dash, while an empty search leaves nothing between
    // its bars.
    EXPECT_EQ(historyTaskKey(screen.state()), "connections|day|false|false|-||-");
    EXPECT_TRUE(screen.state().redactExport);
    screen.start();
    EXPECT_TRUE(screen.state().loading);
    auto q = sent();
    // The order is fixed, events first and then totals. The tests rely on it when they index the
    // queries or reply from the front.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].kind, Kind::events);
    EXPECT_EQ(q[0].limit, 1000);
    EXPECT_EQ(q[0].window, HistoryWindow::day);
    EXPECT_FALSE(q[0].search.has_value());
    EXPECT_EQ(q[1].kind, Kind::appTotals);
    EXPECT_EQ(q[1].limit, 500);
    EXPECT_EQ(q[1].window, HistoryWindow::day);

    // The results are stored together, once both replies are in.
    harness.link.replyQuery(events({event(1), event(2)}));
    // Half a load changes nothing on the screen, so the timeline and the totals can't come from
    // different loads.
    EXPECT_TRUE(screen.state().loading);
    EXPECT_TRUE(screen.state().events.empty());
    harness.link.replyQuery(totals({"Firefox", "Mail"}));
    EXPECT_FALSE(screen.state().loading);
    EXPECT_EQ(screen.state().events.size(), 2u);
    EXPECT_EQ(screen.state().totals.size(), 2u);
}

TEST_F(HistoryScreenTest, EveryKeyChangeLoadsAndEachFilterReachesTheQueries) {
    screen.start();
    answerAll();
    screen.setWindow(HistoryWindow::week);
    screen.setDirection(FlowDirection::inbound);
    screen.setOnlyBlocked(true);
    screen.setOnlyKillSwitch(true);
    // Blanks are a search text like any other: they change the key and reach the service as typed.
    screen.setSearch("   ");
    EXPECT_EQ(historyTaskKey(screen.state()), "connections|week|true|true|inbound|   |-");
    auto q = sent();
    // Nothing was answered in between, so the queries of all five changes pile up. The last two
    // belong to the final load and carry every filter set so far.
    ASSERT_EQ(q.size(), 10u);  // five loads
    for (const HistoryQuery& query : {q[8], q[9]}) {
        EXPECT_EQ(query.window, HistoryWindow::week);
        EXPECT_EQ(query.direction, FlowDirection::inbound);
        EXPECT_TRUE(query.onlyBlocked);
        EXPECT_TRUE(query.onlyKillSwitch);
        EXPECT_EQ(query.search, std::optional<std::string>("   ")) << "sent untrimmed";
    }
    answerAll();
    // The same value again is no new key and sends nothing; clearing the search sends none.
    screen.setWindow(HistoryWindow::week);
    EXPECT_TRUE(sent().empty());
    // An empty text is sent as no search at all, not as a search for an empty string.
    screen.setSearch("");
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_FALSE(sent()[0].search.has_value());
    EXPECT_FALSE(sent()[1].search.has_value());
}

// The app goes into the events query alone. If the totals were narrowed too, their list would
// shrink to the tapped app and leave no other to pick.
TEST_F(HistoryScreenTest, SelectingAnAppNarrowsOnlyTheTimeline) {
    screen.start();
    answerAll();
    screen.tapApp("Mail");
    EXPECT_EQ(historyTaskKey(screen.state()), "connections|day|false|false|-||Mail");
    auto q = sent();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].appKey, std::optional<std::string>("Mail"));
    EXPECT_FALSE(q[1].appKey.has_value()) << "the totals cover every app";
    answerAll();
    screen.tapApp("Mail");  // a second tap clears it
    EXPECT_FALSE(screen.state().appKey.has_value());
    // Clearing the app changes the key as well, so both queries go out again.
    EXPECT_EQ(sent().size(), 2u);
}

// Each filter's load is answered before the next step, so the only query left at the end is the
// one sent by the switch to look-ups.
TEST_F(HistoryScreenTest, LookupsModeSendsOneDNSQueryWithoutTheConnectionFilters) {
    screen.start();
    answerAll();
    screen.setDirection(FlowDirection::outbound);
    answerAll();
    screen.setOnlyBlocked(true);
    answerAll();
    screen.setAppKey("Firefox");
    answerAll();
    screen.setMode(HistoryViewMode::lookups);
    auto q = sent();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, Kind::dns);
    EXPECT_EQ(q[0].limit, 1000);
    EXPECT_FALSE(q[0].appKey.has_value());
    EXPECT_FALSE(q[0].direction.has_value());
    EXPECT_FALSE(q[0].onlyBlocked);
    // The hidden filters keep their values.
    EXPECT_EQ(screen.state().direction, FlowDirection::outbound);
    HistoryResult r;
    r.dnsEvents.resize(3);
    harness.link.replyQuery(r);
    EXPECT_EQ(screen.state().lookups.size(), 3u);
    EXPECT_FALSE(screen.state().loading);
}

// Loads overlap because a new one doesn't cancel the queries already sent. Each reply is checked
// against the latest load, and a superseded one may neither store rows nor switch off the loading
// state.
TEST_F(HistoryScreenTest, OnlyTheLatestLoadStoresItsResults) {
    screen.start();                            // load 1: queries 0, 1
    screen.setSearch("a");                     // load 2: queries 2, 3
    screen.setMode(HistoryViewMode::lookups);  // load 3: query 4
    ASSERT_EQ(sent().size(), 5u);
    // Load 1's replies come late: dropped, and loading stays on.
    harness.link.replyQuery(events({event(1)}));
    harness.link.replyQuery(totals({"Firefox"}));
    EXPECT_TRUE(screen.state().events.empty());
    EXPECT_TRUE(screen.state().loading);
    // Load 2's events, then load 3's look-ups, then load 2's totals.
    harness.link.replyQuery(events({event(2)}));
    // replyQuery() answers the front of the queue. Taking load 2's totals out by hand lets load 3
    // finish first.
    auto load2Totals = std::move(harness.link.queries.front());
    harness.link.queries.pop_front();
    HistoryResult lookups;
    lookups.dnsEvents.resize(2);
    harness.link.replyQuery(lookups);
    EXPECT_FALSE(screen.state().loading);
    EXPECT_EQ(screen.state().lookups.size(), 2u);
    // This completes load 2, the moment at which it would store both its lists. Its events arrived
    // while load 3 was still waiting, so both orders of arrival are covered.
    load2Totals.reply(totals({"Late"}));
    EXPECT_TRUE(screen.state().totals.empty()) << "a superseded load stores nothing";
    EXPECT_TRUE(screen.state().events.empty());
    EXPECT_FALSE(screen.state().loading);
}

// The link still holds the reply callbacks of two queries when the screen is destroyed, so they
// must notice that it is gone. There is no state left to compare; reaching the end without a crash
// is the result.
TEST_F(HistoryScreenTest, RepliesAfterTheScreenIsGoneAreDropped) {
    auto gone = std::make_unique<HistoryScreen>(*harness.model);
    gone->start();
    gone.reset();
    answerAll();  // must not touch the destroyed screen
    SUCCEED();
}

TEST_F(HistoryScreenTest, DeleteSendsOneClearAndReloadsWhateverTheOutcome) {
    screen.start();
    answerAll();
    screen.setConfirmDelete(true);
    // Opening and closing the question changes a flag and sends no command.
    screen.setConfirmDelete(false);  // cancelled
    EXPECT_TRUE(harness.link.commands.empty());

    // A failed delete reloads too, so the lists show what is really stored in both cases.
    for (bool succeeds : {true, false}) {
        screen.setConfirmDelete(true);
        screen.deleteHistory();
        EXPECT_FALSE(screen.state().confirmDelete);
        ASSERT_EQ(harness.link.commands.size(), 1u);
        EXPECT_TRUE(harness.link.commands.front().command.is<FilterCommand::ClearHistory>());
        // A reload sent together with the command could read the rows before they were deleted.
        EXPECT_TRUE(sent().empty()) << "the reload waits for the reply";
        harness.link.replyCommand(succeeds ? harness.ok("History deleted from this Mac.")
                                           : harness.failed("The database is busy."));
        // The work that follows the reply is queued, and the new queries appear only after it has
        // run.
        harness.run();
        EXPECT_EQ(sent().size(), 2u);
        ASSERT_TRUE(harness.state().toast.has_value());
        EXPECT_EQ(harness.state().toast->tone, succeeds ? Tone::secure : Tone::danger);
        // The next pass expects an empty queue before its own reply.
        answerAll();
    }
}

// With no connection the load ends inside start(), without a reply to wait for. Loading must not
// stay on, and the missing connection is not reported as an error.
TEST_F(HistoryScreenTest, DisconnectedLoadsStoreEmptyResultsWithoutAToast) {
    harness.link.handleDisconnect();
    harness.run();
    screen.start();
    EXPECT_FALSE(screen.state().loading);
    EXPECT_TRUE(screen.state().events.empty());
    EXPECT_FALSE(harness.state().toast.has_value());
}

// An export file in memory.
struct MemoryFile : HistoryExportTarget {
    // Keeps the text even when it refuses the chunk, so a test can see what was offered.
    bool write(std::string_view chunk) override {
        text += chunk;
        return writable;
    }
    // The committed flag stands for the finished file: it stays false when the target can't be
    // written.
    bool commit() override {
        committed = writable;
        return writable;
    }
    std::string errorText() const override { return "Permission denied"; }
    std::string text;
    bool writable = true;
    bool committed = false;
};

// Search, app and look-ups mode are all set first, to show which of them the export follows. The
// app filter applies; the search and the mode don't.
TEST_F(HistoryScreenTest, ExportQueriesTheTimelineWithoutTheSearchAndReportsTheCount) {
    screen.start();
    answerAll();
    screen.setSearch("mail");
    answerAll();
    screen.setAppKey("Firefox");
    answerAll();
    screen.setMode(HistoryViewMode::lookups);
    answerAll();

    // Shared ownership keeps the target alive until the reply arrives and lets the test read it
    // afterwards.
    auto file = std::make_shared<MemoryFile>();
    screen.exportHistoryCSV(file);
    auto q = sent();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, Kind::events) << "look-ups are never exported";
    // The export has its own limit, five times that of the timeline, so it can hold more events
    // than the screen shows.
    EXPECT_EQ(q[0].limit, 5000);
    EXPECT_FALSE(q[0].search.has_value());
    EXPECT_EQ(q[0].appKey, std::optional<std::string>("Firefox"));
    harness.link.replyQuery(events({event(1)}));
    EXPECT_TRUE(file->committed);
    EXPECT_NE(file->text.find("203.0.x.x"), std::string::npos);
    ASSERT_TRUE(harness.state().toast.has_value());
    EXPECT_EQ(harness.state().toast->message, "Exported 1 events, with addresses hidden.");
    EXPECT_EQ(harness.state().toast->tone, Tone::secure);

    screen.setRedactExport(false);
    auto plain = std::make_shared<MemoryFile>();
    screen.exportHistoryCSV(plain);
    // An empty reply still produces a file with its header line and counts as a success.
    harness.link.replyQuery(HistoryResult{});
    EXPECT_EQ(plain->text, std::string(kHistoryCSVHeader) + "\n");
    EXPECT_EQ(harness.state().toast->message, "Exported 0 events.");
}

TEST_F(HistoryScreenTest, AFailedWriteShowsTheErrorAndNoSuccess) {
    auto file = std::make_shared<MemoryFile>();
    file->writable = false;
    // start() was not called: an export sends its own query and needs no load before it.
    screen.exportHistoryCSV(file);
    harness.link.replyQuery(events({event(1), event(2)}));
    EXPECT_FALSE(file->committed);
    ASSERT_TRUE(harness.state().toast.has_value());
    // The text after the colon comes from the target's errorText().
    EXPECT_EQ(harness.state().toast->message, "Couldn't save the file: Permission denied");
    EXPECT_EQ(harness.state().toast->tone, Tone::danger);
}

// The arguments of historyCountText are the count, whether a load is running, and whether to add
// the word. A count of 1,000 equals the query limit, so there may be more and a plus is added; 999
// is exact. A running load hides the count, and one event has no singular form.
TEST(HistoryTexts, HeaderAndCounts) {
    EXPECT_EQ(historySubtitle(1), "Kept on this computer for 24 hours. Never uploaded.");
    EXPECT_EQ(historySubtitle(14), "Kept on this computer for 14 days. Never uploaded.");
    EXPECT_EQ(historyCountText(1000, false, true), "1,000+ events");
    EXPECT_EQ(historyCountText(999, false, true), "999 events");
    EXPECT_EQ(historyCountText(1, false, true), "1 events");
    EXPECT_EQ(historyCountText(0, false, true), "0 events");
    EXPECT_EQ(historyCountText(1000, false, false), "1,000+");
    EXPECT_EQ(historyCountText(3, false, false), "3");
    EXPECT_EQ(historyCountText(3, true, true), "Loading\u2026");
    EXPECT_EQ(timelineEmptyText(false),
              "History is read from the firewall extension, which isn't connected.");
    EXPECT_EQ(timelineEmptyText(true), "Nothing recorded for this filter.");
    EXPECT_EQ(lookupsEmptyText(true), "No lookups blocked in this period.");
    EXPECT_EQ(deleteHistoryMessage(),
              "This removes the timeline and per-app totals from this computer. Your rules "
              "aren't affected.");
}

// The title names the host, then the address, then "Unknown", whichever is present first. The
// endpoint is built from address and port and ignores the host; without them it is a dash.
TEST(HistoryTexts, Rows) {
    const Date now = testing::fixtures::kNow;
    HistoryEvent in;
    in.direction = FlowDirection::inbound;
    in.appName = "sshd";
    in.time = now;
    TimelineRowTexts row = timelineRow(in, now);
    EXPECT_EQ(row.title, "sshd \u2190 Unknown");
    EXPECT_EQ(row.endpoint, "\u2014");
    EXPECT_FALSE(row.titleInDanger);

    HistoryEvent out;
    out.appName = "curl";
    out.remoteAddress = "203.0.113.7";
    out.remotePort = 443;
    out.verdict = Verdict::blocked;
    out.time = now;
    row = timelineRow(out, now);
    EXPECT_EQ(row.title, "curl \u2192 203.0.113.7");
    EXPECT_EQ(row.endpoint, "203.0.113.7:443");
    EXPECT_TRUE(row.titleInDanger);
    out.remoteHost = "example.com";
    EXPECT_EQ(timelineRow(out, now).title, "curl \u2192 example.com");

    AppTotal quiet;
    quiet.connections = 1200;
    // Sizes use decimal units: 1,200,000 bytes divided by 1,000,000 is 1.2 MB.
    quiet.bytesIn = 1200000;
    TotalsRowTexts totals = totalsRow(quiet);
    EXPECT_EQ(totals.connections, "1,200");
    EXPECT_EQ(totals.blocked, "0");
    EXPECT_TRUE(totals.blockedIsZero);
    EXPECT_EQ(totals.data, "1.2 MB");
    quiet.blocked = 3;
    EXPECT_FALSE(totalsRow(quiet).blockedIsZero);

    DNSEvent lookup;
    lookup.name = "ads.example.com";
    lookup.qtype = "A";
    lookup.reason = "On your block list.";
    lookup.time = now;
    // A look-up without an app name is credited to the system.
    EXPECT_EQ(lookupRow(lookup, now).detail, "System \u00B7 A \u00B7 On your block list.");
    lookup.appName = "Firefox";
    EXPECT_EQ(lookupRow(lookup, now).detail, "Firefox \u00B7 A \u00B7 On your block list.");
}

}  // namespace
}  // namespace velmora
