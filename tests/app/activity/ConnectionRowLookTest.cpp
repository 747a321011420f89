// The connection row and the app group header: their texts, colours by verdict, opacity,
// background and what assistive technology reads.
#include <gtest/gtest.h>

#include "app/screens/activity/ConnectionRowLook.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// The destination falls back from host to address to "Unknown destination", and the spoken label
// uses the same result. The endpoint line uses the address even when a host is known, and a dash
// without one.
TEST(ConnectionRowLook, TextsByRecord) {
    struct Case {
        const char* name;
        ConnectionRecord record;
        std::string destination;
        std::string endpoint;
        std::string data;
        double opacity;
        std::string accessibility;
    };
    // An IPv6 address is full of colons, so the port is set off by a dot instead of one more
    // colon. The sizes round in decimal units: 1,234,567 bytes become 1.2 MB.
    ConnectionRecord v6 = fx::record(4, {.host = std::nullopt, .address = "2001:db8::1",
                                         .bytesIn = 1'234'567, .bytesOut = 999});
    v6.proto = FlowProtocol::udp;
    // Closing fades a row to 0.7 just when it was allowed: the closed but blocked case keeps 1.0.
    // That case also has 5000 bytes and still shows a dash, so the verdict hides the data, not a
    // zero count.
    Case cases[] = {
        {"open, allowed", fx::record(1, {.bytesIn = 3000, .bytesOut = 12}), "example.com",
         "203.0.113.5:443 \u00B7 TCP", "3 KB \u00B7 12 B", 1.0,
         "Outbound, App 0, example.com, Allowed"},
        {"closed, allowed fades", fx::record(2, {.closed = true}), "example.com",
         "203.0.113.5:443 \u00B7 TCP", "0 B \u00B7 0 B", 0.7,
         "Outbound, App 0, example.com, Allowed"},
        {"closed, blocked keeps its strength",
         fx::record(3, {.verdict = Verdict::blocked, .direction = FlowDirection::inbound,
                        .closed = true, .bytesIn = 5000}),
         "example.com", "203.0.113.5:443 \u00B7 TCP", "\u2014", 1.0,
         "Inbound, App 0, example.com, Blocked"},
        {"IPv6 without host", v6, "2001:db8::1", "2001:db8::1 \u00B7 443 \u00B7 UDP",
         "1.2 MB \u00B7 999 B", 1.0, "Outbound, App 0, 2001:db8::1, Allowed"},
        {"nothing known, waiting",
         fx::record(5, {.verdict = Verdict::pending, .host = std::nullopt,
                        .address = std::nullopt, .port = std::nullopt}),
         "Unknown destination", "\u2014 \u00B7 TCP", "0 B \u00B7 0 B", 1.0,
         "Outbound, App 0, Unknown destination, Waiting for you"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionRowLook look = connectionRowLook(c.record, false);
        EXPECT_EQ(look.destination, c.destination);
        EXPECT_EQ(look.endpointLine, c.endpoint);
        EXPECT_EQ(look.dataText, c.data);
        EXPECT_EQ(look.opacity, c.opacity);
        EXPECT_EQ(look.accessibilityLabel, c.accessibility);
        // The danger colour follows the verdict alone; the pending case must not get it.
        EXPECT_EQ(look.destinationDanger, c.record.verdict == Verdict::blocked);
    }
}

// The second argument says whether the row is indented. An indented row drops its icon and tones
// down the app name.
TEST(ConnectionRowLook, IndentInferredHostAndBackground) {
    ConnectionRecord r = fx::record(1);
    EXPECT_TRUE(connectionRowLook(r, false).showsIcon);
    EXPECT_FALSE(connectionRowLook(r, false).nameSecondary);
    EXPECT_FALSE(connectionRowLook(r, true).showsIcon);
    EXPECT_TRUE(connectionRowLook(r, true).nameSecondary);
    EXPECT_FALSE(connectionRowLook(r, false).showsSeenAs);
    // The "seen as" mark depends on this flag, not on whether a host is present: the record had
    // one before.
    r.hostIsInferred = true;
    EXPECT_TRUE(connectionRowLook(r, false).showsSeenAs);
    EXPECT_EQ(seenAsTooltip(),
              "The system didn't report a host name for this connection. This name was seen for "
              "the same address earlier.");

    // The first argument is selection, the second hover. Selection wins when both hold, so
    // pointing at the selected row doesn't change its colour.
    EXPECT_EQ(rowBackground(true, true), RowBackground::selected);
    EXPECT_EQ(rowBackground(true, false), RowBackground::selected);
    EXPECT_EQ(rowBackground(false, true), RowBackground::hover);
    EXPECT_EQ(rowBackground(false, false), RowBackground::clear);
}

// r1 and r3 share the default host, so three records make two destinations. The bytes add up to
// 1500 + 500 = 2000 in, shown as 2 KB, and 10 out. The blocked record's bytes count here, although
// its own row would show a dash.
TEST(AppGroupHeaderLook, SumsUpTheGroup) {
    const auto r1 = fx::record(1, {.bytesIn = 1500, .bytesOut = 10});
    const auto r2 = fx::record(2, {.verdict = Verdict::blocked, .host = "other.example",
                                   .bytesIn = 500});
    const auto r3 = fx::record(3, {.verdict = Verdict::pending});
    // Holds pointers to the locals above, which must outlive it.
    std::vector<const ConnectionRecord*> records{&r1, &r2, &r3};
    AppGroupHeaderLook look = appGroupHeaderLook(records, true);
    EXPECT_EQ(look.appName, "App 0");
    EXPECT_EQ(look.destinationsText, "2 destinations");
    // Counts by direction alone, so the blocked and the pending record are included.
    EXPECT_EQ(look.outboundCount, 3u);
    EXPECT_EQ(look.inboundCount, 0u);
    EXPECT_EQ(look.blockedCount, 1u);
    EXPECT_EQ(look.blockedText, "1 blocked");
    EXPECT_EQ(look.outboundLabel, "3 Outbound");
    EXPECT_EQ(look.dataText, "2 KB \u00B7 10 B");
    EXPECT_EQ(look.accessibilityLabel, "App 0, 3 outbound, 0 inbound, 1 blocked");
    // The second argument means expanded. The hint names what a click will do, not the present
    // state, so an open group says "Collapse".
    EXPECT_EQ(look.chevron, VLIcon::chevronDown);
    EXPECT_EQ(look.accessibilityHint, "Collapse");

    look = appGroupHeaderLook(records, false);
    EXPECT_EQ(look.chevron, VLIcon::chevronRight);
    EXPECT_EQ(look.accessibilityHint, "Expand");
}

// No host and an empty host must count as the same destination; otherwise this group would claim
// two.
TEST(AppGroupHeaderLook, OneDestinationAndPendingOnly) {
    const auto a = fx::record(1, {.verdict = Verdict::pending, .direction = FlowDirection::inbound,
                                  .host = std::nullopt, .address = std::nullopt});
    // Empty strings instead of absent values: both have to fall through to "Unknown destination".
    const auto b = fx::record(2, {.verdict = Verdict::pending, .host = "", .address = ""});
    std::vector<const ConnectionRecord*> records{&a, &b};
    const AppGroupHeaderLook look = appGroupHeaderLook(records, false);
    EXPECT_EQ(look.destinationsText, "1 destination");  // both "Unknown destination"
    // With nothing blocked the badge has no text, while the spoken label still says "0 blocked".
    EXPECT_EQ(look.blockedText, "");
    EXPECT_EQ(look.inboundCount, 1u);
    EXPECT_EQ(look.outboundCount, 1u);
    EXPECT_EQ(look.accessibilityLabel, "App 0, 1 outbound, 1 inbound, 0 blocked");
}

}  // namespace
}  // namespace velmora
