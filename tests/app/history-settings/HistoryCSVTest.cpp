// The history export file: the hidden forms of names and addresses, field quoting (with the
// guard against spreadsheet formulas), the row layout, and the streaming writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screens/history-settings/HistoryCSV.hpp"

namespace velmora {
namespace {

// Both sides are plain strings, and the loops print the input on a mismatch, which names the
// failing row.
struct Case {
    std::string input;
    std::string expected;
};

// redactHost keeps the last two labels and puts a single star before them, however many were
// dropped: a.b.c.d becomes *.c.d. Names of one or two labels come back unchanged, and the empty
// label in x..b.c is dropped with the rest.
TEST(HistoryCSV, HiddenHostNames) {
    const std::vector<Case> cases = {
        {"a.b.c.d", "*.c.d"}, {"a.b.c", "*.b.c"},         {"b.c", "b.c"},
        {"x..b.c", "*.b.c"},  {"localhost", "localhost"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(redactHost(c.input), c.expected) << c.input;
}

// A dotted address keeps its first two parts when it has four; three or five parts give a bare x.
// With colons, the first two groups stay and ::x follows. An empty group counts as one, so fe80::1
// keeps "fe80:" and ends as fe80:::x.
TEST(HistoryCSV, HiddenAddresses) {
    const std::vector<Case> cases = {
        {"192.168.1.20", "192.168.x.x"},
        {"10.0.0", "x"},
        {"2001:db8:85a3::8a2e:370:7334", "2001:db8::x"},
        {"fe80::1", "fe80:::x"},
        {"::1", ":::x"},
        {"1.2.3.4.5", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(redactAddress(c.input), c.expected) << c.input;
}

// A comma, quote or line break forces quotes around the field, and inner quotes are doubled. The
// formula guard looks at the first character alone: =, +, -, @, tab and carriage return trigger
// it, so a=b stays bare and "lone\rreturn" is quoted without the apostrophe.
TEST(HistoryCSV, FieldQuoting) {
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"lone\rreturn", "\"lone\rreturn\""},
        {"\r", "\"'\r\""},
        // What a spreadsheet would run as a formula gets a leading quote and is quoted.
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tcmd", "\"'\tcmd\""},
        {"a=b", "a=b"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // appendCSVField adds to what the string holds, so each case needs a fresh one.
        std::string out;
        appendCSVField(out, c.input);
        EXPECT_EQ(out, c.expected) << c.input;
    }
}

TEST(HistoryCSV, Dates) {
    EXPECT_EQ(iso8601(Date{0}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(iso8601(Date{1741944413.0}), "2025-03-14T09:26:53Z");
    EXPECT_EQ(iso8601(Date{1741944413.999}), "2025-03-14T09:26:53Z");  // no rounding up
    EXPECT_EQ(iso8601(Date{951782400.0}), "2000-02-29T00:00:00Z");
    // Times before 1970 round down as well: -1.5 becomes -2, two seconds before midnight. Cutting
    // toward zero would give 23:59:59.
    EXPECT_EQ(iso8601(Date{-1.5}), "1969-12-31T23:59:58Z");
}

// Every optional column is filled, so a test can clear just what it needs. The id, appKey and
// stage have no column in the export, and the two byte counts differ so that swapped columns would
// show.
HistoryEvent event() {
    HistoryEvent e;
    e.id = 7;
    e.time = Date{1741944413.0};
    e.appKey = "firefox";
    e.appName = "Firefox";
    e.direction = FlowDirection::outbound;
    e.proto = FlowProtocol::tcp;
    e.remoteHost = "tracker.ads.example.com";
    e.remoteAddress = "203.0.113.7";
    e.remotePort = 443;
    e.scope = NetScope::internet;
    e.route = RouteKind::tunnel;
    e.verdict = Verdict::blocked;
    e.reason = "Your rule: Block Firefox.";
    e.stage = "rule";
    e.bytesIn = 1200;
    e.bytesOut = 34;
    return e;
}

const std::string kHeader = std::string(kHistoryCSVHeader) + "\n";

TEST(HistoryCSV, EmptyExportIsTheHeaderLine) {
    EXPECT_EQ(historyCSV({}, true), kHeader);
    // kHeader is built from the exported constant, so the check above would still pass after a
    // column was renamed or moved. This literal pins the names and their order.
    EXPECT_EQ(kHeader,
              "time,app,direction,protocol,host,address,port,network,route,result,reason,"
              "bytes_in,bytes_out\n");
}

TEST(HistoryCSV, OneLinePerEventInReplyOrder) {
    HistoryEvent second = event();
    second.direction = FlowDirection::inbound;
    second.proto = FlowProtocol::other;
    second.remoteHost.reset();
    second.remoteAddress.reset();
    second.remotePort.reset();
    second.scope = NetScope::localNetwork;
    second.route = RouteKind::unknown;
    second.verdict = Verdict::pending;
    second.reason = "Waiting, for you";
    // Thirteen seconds before the first event, so the rows run from newest to oldest and a writer
    // that sorted by ascending time would fail.
    second.time = Date{1741944400.0};
    EXPECT_EQ(historyCSV({event(), second}, false),
              kHeader +
                  "2025-03-14T09:26:53Z,Firefox,outbound,tcp,tracker.ads.example.com,203.0.113.7,"
                  "443,internet,tunnel,blocked,Your rule: Block Firefox.,1200,34\n"
                  "2025-03-14T09:26:40Z,Firefox,inbound,other,,,,localNetwork,unknown,pending,"
                  "\"Waiting, for you\",1200,34\n");
    // With no host and no address both columns stay empty when hiding too.
    EXPECT_NE(historyCSV({second}, true).find(",other,,,,localNetwork,"), std::string::npos);
}

// The reason is free text, so names and addresses are replaced inside it while what surrounds them
// stays: the :8080 port, the /48 prefix length and the version 1.2.3, which has too few parts for
// an address. A rule's *.cdn.ads.example.net becomes *.example.net, with one star and not two.
TEST(HistoryCSV, HidingCoversEveryColumnAndTheReason) {
    HistoryEvent e = event();
    e.remoteHost = "a.b.tracker.example.com";
    e.remoteAddress = "2001:db8:85a3::8a2e:370:7334";
    e.reason =
        "DNS filtering is on, so DNS over HTTPS to a.b.tracker.example.com is blocked. Your rule: "
        "Block Any app \xC2\xB7 outbound \xC2\xB7 to *.cdn.ads.example.net \xC2\xB7 port 443, "
        "seen at 192.168.1.20:8080 and 2001:db8:85a3::8a2e:370:7334 in 2001:db8:85a3::/48 "
        "(version 1.2.3).";
    const std::string hidden = historyCSV({e}, true);
    // These searches come before the full comparison so that a failure names the fragment that
    // leaked.
    EXPECT_EQ(hidden.find("a.b.tracker"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("cdn.ads"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("192.168.1.20"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("85a3"), std::string::npos) << hidden;
    EXPECT_EQ(hidden,
              kHeader +
                  "2025-03-14T09:26:53Z,Firefox,outbound,tcp,*.example.com,2001:db8::x,443,"
                  "internet,tunnel,blocked,\"DNS filtering is on, so DNS over HTTPS to "
                  "*.example.com is blocked. Your rule: Block Any app \xC2\xB7 outbound \xC2\xB7 "
                  "to *.example.net \xC2\xB7 port 443, seen at 192.168.x.x:8080 and 2001:db8::x "
                  "in 2001:db8::x/48 (version 1.2.3).\",1200,34\n");
    // Without hiding the reason is written as stored.
    EXPECT_NE(historyCSV({e}, false).find("to *.cdn.ads.example.net"), std::string::npos);
}

// Clock times such as 09:30 contain a colon and TLS/QUIC a slash, yet neither may be taken for an
// address or a prefix.
TEST(HistoryCSV, ReasonHidingKeepsPlainWords) {
    HistoryEvent e = event();
    const std::vector<std::string> unchanged = {
        "Firefox has no rule yet. New apps are allowed and flagged for your review.",
        "DNS filtering is on, so private encrypted DNS (DNS over TLS/QUIC, port 853) is blocked.",
        "App rules are paused until 09:30.",
        "Temporary rule until 27 Dec 10:15: Allow Firefox \xC2\xB7 outbound.",
    };
    for (const std::string& reason : unchanged) EXPECT_EQ(redactReason(reason, e), reason);
}

// One row of event() is 140 bytes, so 50 rows make 7,000 bytes and must pass the 256-byte limit
// many times.
TEST(HistoryCSV, WriterStreamsInChunksAndReportsAFailedWrite) {
    std::vector<HistoryEvent> events(50, event());
    std::vector<std::string> chunks;
    HistoryCSVWriter writer(
        [&](std::string_view chunk) {
            // The chunk is a view of memory the callback does not own, so it is copied before
            // returning.
            chunks.emplace_back(chunk);
            return true;
        },
        256);
    for (const HistoryEvent& e : events) writer.add(e, false);
    ASSERT_TRUE(writer.finish());
    EXPECT_GT(chunks.size(), 5u);
    // The buffer may overshoot the limit by about a row, but must not grow with the number of
    // rows.
    EXPECT_LT(writer.peakBuffer(), 256u + 512u);
    std::string joined;
    for (const std::string& c : chunks) joined += c;
    EXPECT_EQ(joined, historyCSV(events, false));
    EXPECT_EQ(writer.rows(), 50u);

    int calls = 0;
    // Refuses the first chunk and would accept later ones, so finish() has to remember the early
    // failure.
    HistoryCSVWriter failing([&](std::string_view) { return ++calls > 1 ? true : false; }, 256);
    for (const HistoryEvent& e : events) failing.add(e, false);
    EXPECT_FALSE(failing.finish());
    EXPECT_EQ(calls, 1) << "nothing more is written after a refused chunk";
}

}  // namespace
}  // namespace velmora
