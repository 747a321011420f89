// The connection details pane: the signer text, the ten detail rows with their tones, the badges
// and the texts of the actions.
#include <gtest/gtest.h>

#include "app/screens/activity/ConnectionDetails.hpp"
#include "app/design/Formatters.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// The signer kind picks the text, and for the store and developer kinds a matching team ID takes
// precedence over the general wording. The match is exact, so the lower-case spelling counts as
// another team. The Debian and ad-hoc cases carry the same ID and show that it changes nothing
// there.
TEST(ConnectionDetails, SignerText) {
    struct Case {
        SignerKind signer;
        std::optional<std::string> team;
        const char* text;
    } cases[] = {
        {SignerKind::apple, "K8RW2TF417", "Part of Debian"},
        {SignerKind::appStore, "K8RW2TF417", "VelmoraVPN (verified)"},
        {SignerKind::appStore, "OTHERTEAM1", "App store"},
        {SignerKind::developerID, "K8RW2TF417", "VelmoraVPN (verified)"},
        {SignerKind::developerID, "k8rw2tf417", "Identified developer"},
        {SignerKind::developerID, std::nullopt, "Identified developer"},
        {SignerKind::adhoc, "K8RW2TF417", "Ad-hoc signature (no developer)"},
        {SignerKind::unsigned_, std::nullopt, "Not signed"},
        {SignerKind::invalid, std::nullopt, "Signature doesn't validate"},
        {SignerKind::kernel, std::nullopt, "Linux kernel"},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, with just the two fields under test replaced.
        ConnectionRecord r = fx::record(1);
        r.signer = c.signer;
        r.teamID = c.team;
        EXPECT_EQ(signerText(r), c.text) << toString(c.signer);
    }
}

using Rows = std::vector<ConnectionDetailRow>;

// Pins all ten rows in order, with label, value and tone; the empty braces mean no tone. Other
// tests pick rows by index, so a moved row breaks them too.
TEST(ConnectionDetails, DetailRowsOfAnOpenOutboundRecord) {
    // Sizes use decimal units: 2,000,000 bytes read 2.0 MB, and 999 is still below the step to KB.
    ConnectionRecord r = fx::record(1, {.bytesIn = 2'000'000, .bytesOut = 999});
    r.route = RouteKind::tunnel;
    r.localPort = 51234;
    // Started 65 seconds before kNow and viewed 10 seconds after it, the open connection has
    // lasted 75 seconds, shown as 00:01:15. The "Started" row is compared with the formatter's own
    // output, so this test covers which dates are passed and not how they are worded.
    r.startedAt = fx::kNow - 65;
    const Date now = fx::kNow + 10;
    EXPECT_EQ(connectionDetailRows(r, now),
              (Rows{{"To", "example.com", {}},
                    {"Address", "203.0.113.5:443", {}},
                    {"Network", "Internet", {}},
                    {"Route", "Through VelmoraVPN", Tone::secure},
                    {"Protocol", "TCP", {}},
                    {"Port here", "51234", {}},
                    {"Started", formatTimestamp(r.startedAt, now), {}},
                    {"Duration", "00:01:15", {}},
                    {"Downloaded", "2.0 MB", {}},
                    {"Uploaded", "999 B", {}}}));
}

// Each case looks at one row of one record. The index counts from 0 in the order pinned by the
// test above: 0 is the peer, 2 the network, 3 the route, 5 the local port, 7 the duration, 8 and 9
// the data.
TEST(ConnectionDetails, RowsThatDependOnTheRecord) {
    // Records start 10 seconds before kNow, so an open one has lasted 110 seconds at this time,
    // 00:01:50. The closed one ended at kNow and stays at 00:00:10 however late it is viewed.
    const Date now = fx::kNow + 100;
    struct Case {
        const char* name;
        ConnectionRecord record;
        std::size_t row;
        ConnectionDetailRow expected;
    };
    ConnectionRecord inbound = fx::record(1, {.direction = FlowDirection::inbound});
    // An inferred host is still shown, but marked as seen earlier, because the system didn't
    // report it for this connection.
    inbound.hostIsInferred = true;
    ConnectionRecord lan = fx::record(2);
    // On the local network the route's text becomes a dash, yet a direct route keeps its warning
    // tone: the scope decides the text and the route the tone.
    lan.scope = NetScope::localNetwork;
    lan.route = RouteKind::direct;
    ConnectionRecord loop = fx::record(3);
    loop.scope = NetScope::loopback;
    // Loopback turns an unknown route into a dash too; the same route on the record with the
    // default scope reads "Route not reported".
    loop.route = RouteKind::unknown;
    ConnectionRecord multicast = fx::record(4);
    multicast.scope = NetScope::multicast;
    ConnectionRecord unknownRoute = fx::record(5);
    unknownRoute.route = RouteKind::unknown;
    ConnectionRecord closed = fx::record(6, {.closed = true});  // closed at kNow, started 10 s before
    // The byte counts are above zero on purpose: the dashes must come from the verdict, not from
    // missing data.
    ConnectionRecord blocked = fx::record(7, {.verdict = Verdict::blocked, .bytesIn = 10,
                                              .bytesOut = 20});
    Case cases[] = {
        {"inbound, inferred", inbound, 0, {"From", "example.com (seen earlier)", {}}},
        {"local network", lan, 2, {"Network", "Local network", {}}},
        {"local network route", lan, 3, {"Route", "\u2014", Tone::warning}},
        {"this computer", loop, 2, {"Network", "This computer", {}}},
        {"loopback route", loop, 3, {"Route", "\u2014", {}}},
        {"broadcast", multicast, 2, {"Network", "Local broadcast", {}}},
        {"direct", fx::record(8), 3, {"Route", "Direct", Tone::warning}},
        {"no route", unknownRoute, 3, {"Route", "Route not reported", {}}},
        {"no local port", fx::record(9), 5, {"Port here", "\u2014", {}}},
        {"open duration runs to now", fx::record(10), 7, {"Duration", "00:01:50", {}}},
        {"closed duration is fixed", closed, 7, {"Duration", "00:00:10", {}}},
        {"blocked downloads", blocked, 8, {"Downloaded", "\u2014", {}}},
        {"blocked uploads", blocked, 9, {"Uploaded", "\u2014", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = connectionDetailRows(c.record, now);
        // Has to hold before the row is picked by index; on a wrong count the test ends here
        // instead of reading past the end.
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[c.row], c.expected);
    }
}

// One record goes through three verdicts, and the look is built anew after each change, since it
// doesn't follow the record.
TEST(ConnectionDetails, ButtonsAndChips) {
    // Closed and allowed, the one combination here that shows the closed chip.
    ConnectionRecord r = fx::record(1, {.direction = FlowDirection::inbound, .closed = true});
    r.appName = "Firefox";
    r.reason = "Allowed by your rule.";
    ConnectionDetails look = connectionDetails(r, fx::kNow);
    EXPECT_FALSE(look.offersAllow);
    EXPECT_EQ(look.destinationButton, "Block this destination for Firefox");
    EXPECT_EQ(look.directionButton, "Block all inbound connections for Firefox");
    EXPECT_EQ(look.appsLink, "Open Firefox in Apps");
    EXPECT_TRUE(look.showsClosedChip);
    EXPECT_EQ(look.reason, "Allowed by your rule.");
    EXPECT_EQ(look.path, "/usr/bin/app0");

    // Just the verdict and direction change; the record stays closed. A blocked record offers to
    // allow its destination, while the direction button still offers to block.
    r.verdict = Verdict::blocked;
    r.direction = FlowDirection::outbound;
    look = connectionDetails(r, fx::kNow);
    EXPECT_TRUE(look.offersAllow);
    EXPECT_EQ(look.destinationButton, "Allow Firefox to reach this destination");
    EXPECT_EQ(look.directionButton, "Block all outbound connections for Firefox");
    EXPECT_FALSE(look.showsClosedChip);  // closed but blocked

    // A pending record gets no offer to allow, and like the blocked one no closed chip, although
    // it is closed.
    r.verdict = Verdict::pending;
    look = connectionDetails(r, fx::kNow);
    EXPECT_FALSE(look.offersAllow);
    EXPECT_FALSE(look.showsClosedChip);
}

}  // namespace
}  // namespace velmora
