// Every model type written and read back through the shared coders.
#include <gtest/gtest.h>

#include <unordered_set>

#include "Samples.hpp"
#include "model/Model.hpp"

namespace velmora {
namespace {

// Checks a value type four ways from one encoded text: the decoded value equals the original,
// encoding it again gives the same text, and both hash alike. T therefore needs operator==, a
// std::hash specialization and JSON support. The value comparison catches a field lost on the way,
// which the text comparison cannot see when both texts lack it. The JSON is attached to a failed
// comparison so the differing field can be found.
template <class T>
void expectDataRoundTrip(const T& value) {
    std::string text = json::encode(value);
    T back = json::decode<T>(text);
    EXPECT_EQ(back, value) << text;
    EXPECT_EQ(json::encode(back), text);
    EXPECT_EQ(std::hash<T>{}(back), std::hash<T>{}(value));
}

// Message types have no equality: the text written again must be the same.
template <class T>
std::string expectMessageRoundTrip(const T& value) {
    // This comparison proves only that what was written can be read and written again. A field
    // absent from both texts would pass, so the tests below also compare chosen fields of the
    // decoded value. The text is returned so that a caller can decode it without encoding twice.
    std::string text = json::encode(value);
    EXPECT_EQ(json::encode(json::decode<T>(text)), text);
    return text;
}

// Each sample is built once and the helper compares against that same object. This matters for
// connection(), which draws new random ids on every call: two separate calls would never match.
TEST(ModelRoundTrip, DataTypesWithEveryOptionalPresent) {
    expectDataRoundTrip(samples::rule());
    expectDataRoundTrip(samples::identity());
    expectDataRoundTrip(samples::settings());
    expectDataRoundTrip(samples::policy());
    expectDataRoundTrip(samples::profile());
    expectDataRoundTrip(samples::knownNetwork());
    expectDataRoundTrip(samples::networkStatus());
    expectDataRoundTrip(samples::domainEntry());
    expectDataRoundTrip(samples::dnsSettings());
    expectDataRoundTrip(samples::listInfo());
    expectDataRoundTrip(samples::dnsStatus());
    expectDataRoundTrip(samples::dnsEvent());
    expectDataRoundTrip(samples::connection());
    expectDataRoundTrip(samples::vpnStatus());
    expectDataRoundTrip(samples::counters());
    expectDataRoundTrip(samples::appProfile());
    expectDataRoundTrip(samples::component());
    expectDataRoundTrip(samples::historyEvent());
    expectDataRoundTrip(samples::appTotal());
    expectDataRoundTrip(samples::destinationTotal());
}

// The counterpart of the test above: what is left at its default has to survive as well, including
// optionals that hold nothing.
TEST(ModelRoundTrip, DataTypesWithDefaultsAndOptionalsAbsent) {
    expectDataRoundTrip(FirewallRule{});
    expectDataRoundTrip(AppIdentity{});
    expectDataRoundTrip(FirewallSettings{});
    expectDataRoundTrip(Policy::defaults());
    // Index 2 needs at least three built-in profiles; a shorter list would be read past its end.
    expectDataRoundTrip(NetworkProfile::builtIns()[2]);
    expectDataRoundTrip(NetworkStatus{});
    expectDataRoundTrip(DNSSettings{});
    expectDataRoundTrip(DNSStatus{});
    expectDataRoundTrip(DNSEvent{});
    expectDataRoundTrip(ConnectionRecord{});
    expectDataRoundTrip(VPNStatus{});
    expectDataRoundTrip(Counters{});
    expectDataRoundTrip(AppProfile{});
    expectDataRoundTrip(HistoryEvent{});
    expectDataRoundTrip(DestinationTotal{});
}

// The braced lists work because every factory of a matcher returns the same type, whatever case it
// makes. A new case has to be added to its list by hand to be covered.
TEST(ModelRoundTrip, EveryMatcherCase) {
    for (const auto& remote : {RemoteMatch::any(), RemoteMatch::domain("example.com"),
                               RemoteMatch::host("a.example"), RemoteMatch::ip("10.0.0.1"),
                               RemoteMatch::cidr("10.0.0.0/8"), RemoteMatch::localNetwork()}) {
        expectDataRoundTrip(remote);
    }
    for (const auto& port : {PortMatch::any(), PortMatch::single(443), PortMatch::range(1, 2)}) {
        expectDataRoundTrip(port);
    }
    // A round trip still passes if writer and reader change their format together, so these
    // literals pin it. The case name is the single key, and unnamed payload values follow as _0
    // and _1 in argument order: range(1000, 2000) gives _0 as 1000 and _1 as 2000. A case without
    // payload keeps an empty object.
    EXPECT_EQ(json::encode(PortMatch::range(1000, 2000)), R"({"range":{"_0":1000,"_1":2000}})");
    EXPECT_EQ(json::encode(PortMatch::single(443)), R"({"single":{"_0":443}})");
    EXPECT_EQ(json::encode(RemoteMatch::host("h")), R"({"host":{"_0":"h"}})");
    EXPECT_EQ(json::encode(RemoteMatch::any()), R"({"any":{}})");
}

TEST(ModelRoundTrip, Snapshot) {
    // The connections list puts a full record next to a default one, so present and absent
    // optionals meet in the same array.
    FilterSnapshot snapshot{.extensionVersion = "1.0",
                            .startedAt = Date{5.5},
                            .health = ProviderHealth::recoveredToDefaults,
                            .policy = samples::policy(),
                            .vpn = samples::vpnStatus(),
                            .counters = samples::counters(),
                            .connections = {samples::connection(), ConnectionRecord{}},
                            .apps = {samples::appProfile()},
                            .velmoraComponents = {samples::component()},
                            .pendingPrompts = 3,
                            .network = samples::networkStatus(),
                            .dns = samples::dnsStatus(),
                            .dnsEvents = {samples::dnsEvent()}};
    std::string text = expectMessageRoundTrip(snapshot);
    auto back = json::decode<FilterSnapshot>(text);
    // The snapshot has no equality of its own, but these members do, so they are compared as
    // values and not only as text.
    EXPECT_EQ(back.policy, snapshot.policy);
    EXPECT_EQ(back.connections, snapshot.connections);
    EXPECT_EQ(back.health, ProviderHealth::recoveredToDefaults);
}

TEST(ModelRoundTrip, LiveDelta) {
    // Only counters and vpn are given here; the lists stay empty and the optional members stay
    // absent.
    LiveDelta quiet{.counters = samples::counters(), .vpn = VPNStatus{}};
    std::string text = expectMessageRoundTrip(quiet);
    auto keys = nlohmann::json::parse(text);
    std::vector<std::string> names;
    for (auto it = keys.begin(); it != keys.end(); ++it) names.push_back(it.key());
    // Sorting makes the check depend on which keys are present and not on the order the JSON
    // object yields them in. Five keys are expected: the empty lists updated, removed and
    // appsChanged are written, while absent optionals such as policy and dns leave no key at all.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"appsChanged", "counters", "removed", "updated", "vpn"}));
    // A missing key has to come back as an absent optional and not as an empty list, so that the
    // two stay distinct for a receiver.
    EXPECT_FALSE(json::decode<LiveDelta>(text).velmoraComponents.has_value());

    // All the optional members are filled this time. The std::vector around component() and
    // dnsEvent() names the list type explicitly for members that are optional lists.
    LiveDelta full{.updated = {samples::connection()},
                   .removed = {UUID::random()},
                   .counters = samples::counters(),
                   .vpn = samples::vpnStatus(),
                   .appsChanged = {samples::appProfile()},
                   .velmoraComponents = std::vector{samples::component()},
                   .policy = samples::policy(),
                   .network = samples::networkStatus(),
                   .dns = samples::dnsStatus(),
                   .dnsEvents = std::vector{samples::dnsEvent()}};
    auto back = json::decode<LiveDelta>(expectMessageRoundTrip(full));
    EXPECT_EQ(back.policy, full.policy);
    EXPECT_EQ(back.removed, full.removed);
}

TEST(ModelRoundTrip, Prompts) {
    PromptRequest request{.id = UUID::random(),
                          .identity = samples::identity(),
                          .direction = FlowDirection::inbound,
                          .proto = FlowProtocol::udp,
                          .remoteAddress = "10.0.0.1",
                          .remoteHost = "h",
                          .remotePort = 53,
                          .localPort = 5353,
                          .scope = NetScope::multicast,
                          .reason = "Asked.",
                          .identityChanged = true,
                          .created = Date{10.125},
                          .deadline = Date{70.125},
                          .fallback = RuleAction::block,
                          .waitingFlows = 3};
    auto back = json::decode<PromptRequest>(expectMessageRoundTrip(request));
    // Exact comparison is fine here: both dates end in .125, which binary floating point holds
    // exactly, so 70.125 - 10.125 is 60.0 without rounding.
    EXPECT_EQ(back.deadline - back.created, 60.0);
    EXPECT_EQ(back.waitingFlows, 3);
    expectMessageRoundTrip(PromptRequest{});
    expectMessageRoundTrip(PromptDecision{.promptID = UUID::random(),
                                          .action = RuleAction::block,
                                          .duration = PromptDuration::fiveMinutes,
                                          .scope = PromptScope::anyDestination});
}

TEST(ModelRoundTrip, EveryCommandCase) {
    using C = FilterCommand;
    // Cases with optional members appear twice, once filled and once with std::nullopt, as
    // SetAppPermission, VPNHint and AssignNetwork show. Position matters: the end of this test
    // uses commands[1] as the UpsertRule entry, so new entries belong after it.
    std::vector<FilterCommand> commands{
        {C::SetSettings{samples::settings()}},
        {C::UpsertRule{samples::rule()}},
        {C::DeleteRule{UUID::random()}},
        {C::ReplaceRules{{samples::rule()}, RuleProvenance::imported}},
        {C::ResetToDefaults{}},
        {C::RestoreConnectivity{}},
        {C::SetAppPermission{"k", "App", "/bin/app", FlowDirection::inbound, RuleAction::allow}},
        {C::SetAppPermission{"k", "App", "/bin/app", FlowDirection::outbound, std::nullopt}},
        {C::MarkReviewed{"k"}},
        {C::TrustChangedApp{"k"}},
        {C::ClearHistory{}},
        {C::VPNHint{"connected", "wireguard", "de-1"}},
        {C::VPNHint{"connected", std::nullopt, std::nullopt}},
        {C::SetDNS{samples::dnsSettings()}},
        {C::SetProfiles{{samples::profile()}, false, "home"}},
        {C::AssignNetwork{"fp", "work", "Office"}},
        {C::AssignNetwork{"fp", "work", std::nullopt}},
        {C::ForgetNetwork{"fp"}},
        {C::NetworkHint{"192.168.1.1", "", "wlan0", true}},
    };
    for (const auto& command : commands) {
        std::string text = expectMessageRoundTrip(command);
        // Equal text does not say which alternative was chosen, so the variant index is compared
        // too: a command must be decoded as the same case it was sent as.
        EXPECT_EQ(json::decode<FilterCommand>(text).value.index(), command.value.index()) << text;
    }
    // Command payloads write their fields by name, such as state, unlike the matchers with their
    // _0 and _1. An empty payload still gives an object, and the two absent hints are left out
    // instead of being written as null.
    EXPECT_EQ(json::encode(FilterCommand{C::ClearHistory{}}), R"({"clearHistory":{}})");
    EXPECT_EQ(json::encode(FilterCommand{C::VPNHint{"up", std::nullopt, std::nullopt}}),
              R"({"vpnHint":{"state":"up"}})");
    auto upsert = json::decode<FilterCommand>(json::encode(commands[1]));
    EXPECT_EQ(upsert.as<C::UpsertRule>()->rule, commands[1].as<C::UpsertRule>()->rule);
}

TEST(ModelRoundTrip, ResultsAndHistory) {
    // The absent message and policy leave no key, so a plain success is only the flag.
    EXPECT_EQ(json::encode(CommandResult{.ok = true}), R"({"ok":true})");
    expectMessageRoundTrip(
        CommandResult{.ok = false, .message = "No.", .policy = samples::policy()});
    // The negative limit has to pass through the coders like any other number; limiting it is not
    // the reader's task.
    expectMessageRoundTrip(HistoryQuery{.kind = HistoryQuery::Kind::destinations,
                                        .window = HistoryWindow::month,
                                        .appKey = "k",
                                        .onlyBlocked = true,
                                        .onlyKillSwitch = true,
                                        .direction = FlowDirection::inbound,
                                        .search = "exa",
                                        .limit = -5});
    expectMessageRoundTrip(HistoryQuery{});
    expectMessageRoundTrip(HistoryResult{.events = {samples::historyEvent()},
                                         .appTotals = {samples::appTotal()},
                                         .destinations = {samples::destinationTotal()},
                                         .dnsEvents = {samples::dnsEvent()}});
    // Empty lists are written, not skipped. Since whole strings are compared, the order of the
    // keys is fixed by this check as well.
    EXPECT_EQ(json::encode(HistoryResult{}),
              R"({"events":[],"appTotals":[],"destinations":[],"dnsEvents":[]})");
}

// Each pair starts as a copy and then differs in one respect, so an equality that skipped that
// field, or compared only ids, would fail here.
TEST(ModelEquality, DiffersInAnyFieldAndHashesAgree) {
    FirewallRule a = samples::rule();
    FirewallRule b = a;
    EXPECT_EQ(a, b);
    b.modified = b.modified + 0.001;
    EXPECT_NE(a, b);
    ConnectionRecord c = samples::connection();
    ConnectionRecord d = c;
    // Lowers 18446744073709551615 to 18446744073709551614. Both round to the same double, so the
    // counts have to be compared as integers.
    d.bytesIn -= 1;
    EXPECT_NE(c, d);
    AppIdentity e = samples::identity();
    AppIdentity f = e;
    // Turns a present optional into an absent one; the sample must keep cdHash set for this to be
    // a difference.
    f.cdHash.reset();
    EXPECT_NE(e, f);
    NetworkProfile g = NetworkProfile::builtIns()[0];
    NetworkProfile h = g;
    // Relies on the first built-in profile having dnsFiltering on; otherwise the assignment
    // changes nothing and the check fails.
    h.dnsFiltering = false;
    EXPECT_NE(g, h);
    DNSSettings i = samples::dnsSettings();
    i.blockList.push_back(DomainEntry{.domain = "z.example", .added = Date{1}});
    DNSSettings j = i;
    // The sample supplies one block entry and the push_back a second, so indexes 0 and 1 exist.
    // Swapping them keeps the same entries in another order, which must count as a difference.
    std::swap(j.blockList[0], j.blockList[1]);
    EXPECT_NE(i, j);
    // Both matchers describe port 1 alone, yet they are different cases and so must not be equal.
    EXPECT_NE(PortMatch::single(1), PortMatch::range(1, 1));

    // The repeated a collapses and b stays, giving 2. This needs equality and hash to work
    // together: equal values must hash alike, while a chance collision between a and b would still
    // leave both in the set.
    std::unordered_set<FirewallRule> set{a, a, b};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace velmora
