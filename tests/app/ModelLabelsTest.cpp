// The app's small labels, the window's sections and toasts.
#include <gtest/gtest.h>

#include <set>

#include "app/core/AppSection.hpp"
#include "app/core/ModelLabels.hpp"
#include "app/core/Toast.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

using testing::fixtures::kNow;

// Sets the remote side only and leaves the rest of the record at its defaults, so the outcome of a
// case rests on these three values.
ConnectionRecord endpoint(std::optional<std::string> host, std::optional<std::string> address,
                          std::optional<std::int64_t> port) {
    ConnectionRecord r;
    r.remoteHost = std::move(host);
    r.remoteAddress = std::move(address);
    r.remotePort = port;
    return r;
}

TEST(ModelLabels, DestinationAndEndpointTexts) {
    struct Case {
        std::optional<std::string> host, address;
        std::optional<std::int64_t> port;
        std::string destination, endpoint;
    };
    // The destination is the host, then the address, then a fixed text, and an empty string counts
    // as absent. The endpoint never uses the host: it joins address and port with a colon, or with
    // a middle dot when the address has colons of its own, where a further colon would read as
    // part of it. A dash stands in for a missing address if there is a port; with neither, the
    // text is empty.
    const Case cases[] = {
        {"example.com", "203.0.113.5", 443, "example.com", "203.0.113.5:443"},
        {"", "203.0.113.5", 443, "203.0.113.5", "203.0.113.5:443"},
        {std::nullopt, "2001:db8::1", 443, "2001:db8::1", "2001:db8::1 \u00b7 443"},
        {std::nullopt, std::nullopt, 53, "Unknown destination", "\u2014:53"},
        {"", "", std::nullopt, "Unknown destination", ""},
        {std::nullopt, "198.51.100.7", std::nullopt, "198.51.100.7", "198.51.100.7"},
    };
    for (const Case& c : cases) {
        const auto r = endpoint(c.host, c.address, c.port);
        EXPECT_EQ(displayDestination(r), c.destination);
        EXPECT_EQ(endpointLabel(r), c.endpoint);
    }
    ConnectionRecord inferred = endpoint("cdn.example.net", "203.0.113.9", 443);
    // An inferred host is still good enough to display, while destinationOf passes over it when it
    // makes a rule.
    inferred.hostIsInferred = true;
    EXPECT_EQ(displayDestination(inferred), "cdn.example.net");
}

TEST(ModelLabels, ProtocolLabelsAndRanks) {
    EXPECT_EQ(label(FlowProtocol::tcp), "TCP");
    EXPECT_EQ(label(FlowProtocol::udp), "UDP");
    EXPECT_EQ(label(FlowProtocol::other), "Other");
    // The ranks rise from allow through ask to block, so an ascending sort puts blocks last.
    EXPECT_EQ(sortRank(RuleAction::block), 2);
    EXPECT_EQ(sortRank(RuleAction::ask), 1);
    EXPECT_EQ(sortRank(RuleAction::allow), 0);
}

TEST(ModelLabels, ProfileSummaries) {
    const auto& builtIns = NetworkProfile::builtIns();
    EXPECT_EQ(summary(builtIns[0]), "Incoming: follow my rules \u00b7 local devices allowed");
    EXPECT_EQ(summary(builtIns[1]), "Incoming: local network only \u00b7 local devices allowed");
    // A copy, as the built-in profiles are reached through a const reference. The kill switch part
    // appears only because the copy sets one; the two built-in summaries above have none.
    NetworkProfile strictPublic = builtIns[2];
    strictPublic.killSwitch = KillSwitchMode::vpnOnly;
    strictPublic.newAppMode = NewAppMode::block;  // overrides beyond the kill switch stay out
    strictPublic.dnsFiltering = true;
    EXPECT_EQ(summary(strictPublic),
              "Incoming: block all \u00b7 local devices blocked \u00b7 kill switch vpn only");
    NetworkProfile off = builtIns[0];
    // Off is a choice and not the same as unset: it is spelled out in the summary, whereas an
    // unset kill switch adds no text.
    off.killSwitch = KillSwitchMode::off;
    EXPECT_EQ(summary(off),
              "Incoming: follow my rules \u00b7 local devices allowed \u00b7 kill switch off");
}

TEST(ModelLabels, BlankRulesAreOutboundBlocksWithFreshIds) {
    const FirewallRule a = blankRule(kNow);
    const FirewallRule b = blankRule(kNow);
    EXPECT_NE(a.id, b.id);
    // Tests for presence and not for content, so even an empty string in one of these fields would
    // fail.
    EXPECT_FALSE(a.appKey || a.appName || a.appPath || a.appCDHash || a.expires || a.profileIDs);
    EXPECT_EQ(a.direction, RuleDirection::outbound);
    EXPECT_EQ(a.remote, RemoteMatch::any());
    EXPECT_EQ(a.port, PortMatch::any());
    EXPECT_EQ(a.proto, RuleProtocol::any);
    EXPECT_EQ(a.action, RuleAction::block);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.note, "");
    EXPECT_EQ(a.provenance, RuleProvenance::user);
    // Both times come from the argument and not from a clock, so they can be compared exactly.
    EXPECT_EQ(a.created, kNow);
    EXPECT_EQ(a.modified, kNow);
}

TEST(ModelLabels, RuleDestinationsFromRecords) {
    ConnectionRecord r = endpoint("example.com", "203.0.113.5", 443);
    EXPECT_EQ(destinationOf(r), RemoteMatch::host("example.com"));
    // A rule must not rest on a guessed name, so the same record now yields its address.
    r.hostIsInferred = true;
    EXPECT_EQ(destinationOf(r), RemoteMatch::ip("203.0.113.5"));
    // With neither host nor address the rule covers any destination; the port has no say in it.
    EXPECT_EQ(destinationOf(endpoint(std::nullopt, std::nullopt, 443)), RemoteMatch::any());

    EXPECT_EQ(destinationLabel(RemoteMatch::any()), "Any destination");
    // The leading star sets a domain apart from a single host, which would otherwise read the
    // same.
    EXPECT_EQ(destinationLabel(RemoteMatch::domain("example.com")), "*.example.com");
    EXPECT_EQ(destinationLabel(RemoteMatch::host("a.example.com")), "a.example.com");
    EXPECT_EQ(destinationLabel(RemoteMatch::ip("203.0.113.5")), "203.0.113.5");
    EXPECT_EQ(destinationLabel(RemoteMatch::cidr("10.0.0.0/8")), "10.0.0.0/8");
    EXPECT_EQ(destinationLabel(RemoteMatch::localNetwork()), "Local network");
}

TEST(AppSectionTest, OrderRawValuesAndShortcuts) {
    // The order is part of the test: position i has to match kAllAppSections and the key '1' + i,
    // so moving a section changes its shortcut too.
    const char* raws[] = {"overview", "connections", "apps",    "rules",   "dns",
                          "networks", "history",     "vpn",     "settings"};
    for (std::size_t i = 0; i < kAllAppSections.size(); ++i) {
        const AppSection s = kAllAppSections[i];
        EXPECT_EQ(rawValue(s), raws[i]);
        EXPECT_EQ(appSectionFromRaw(raws[i]), s);
        // '1' + i is computed as an integer and cast back; the digits are guaranteed to be
        // consecutive, so index 8 gives '9'.
        EXPECT_EQ(keyEquivalent(s), static_cast<char>('1' + i));
        EXPECT_EQ(appSectionForKey(static_cast<char>('1' + i)), s);
    }
    EXPECT_EQ(keyEquivalent(AppSection::overview), '1');
    EXPECT_EQ(keyEquivalent(AppSection::settings), '9');
    // '0' lies just below the first shortcut and must not wrap round to a section.
    EXPECT_EQ(appSectionForKey('0'), std::nullopt);
    // Raw values match by exact case, so a section's title isn't taken for its raw value.
    EXPECT_EQ(appSectionFromRaw("Overview"), std::nullopt);
}

TEST(ToastTest, EqualByIdOnly) {
    // Same text and tone but separate ids: showing a message a second time makes a new toast. The
    // reverse case below changes text and tone and keeps the id.
    const Toast a{UUID::random(), "Saved.", Tone::secure};
    const Toast b{UUID::random(), "Saved.", Tone::secure};
    EXPECT_NE(a, b);
    const Toast sameId{a.id, "Something else", Tone::danger};
    EXPECT_EQ(a, sameId);
}

}  // namespace
}  // namespace velmora
