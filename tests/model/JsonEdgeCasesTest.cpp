// The reading and writing rules of the shared coders, case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Samples.hpp"
#include "model/Model.hpp"

namespace velmora {
namespace {

using Kind = json::DecodeError::Kind;

// One row of the reading table: a text, the type to read it as, and the failure expected, if one
// is. The target type is hidden behind a std::function, so rows for many types fit in one vector.
struct ReadCase {
    // Shown in the trace of a failing check, as the rows share the same few lines of test code.
    const char* name;
    std::function<void(std::string_view)> decode;
    std::string input;
    std::optional<Kind> failure;   // nothing: the input reads
    std::string path = "";         // checked when the read fails
    std::string description = "";  // checked when given
};

// Turns a type into a function that only reads. The value is thrown away because a row asks just
// whether reading succeeds or which DecodeError it raises; the values themselves are checked in
// other tests.
template <class T>
std::function<void(std::string_view)> as() {
    return [](std::string_view text) { (void)json::decode<T>(text); };
}

// The required members of a rule, without the outer braces, so that a row can append members or
// cut some out. Rows cut it by searching for a key: everything before "note", or everything from
// "direction" on, which drops the id. Keep "id" first and "note" after "enabled", or those rows
// will test something else.
const std::string kRule =
    R"("id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","direction":"outbound","remote":{"any":{}},)"
    R"("port":{"any":{}},"proto":"any","action":"block","enabled":true,"note":"",)"
    R"("provenance":"user","created":1,"modified":2)";
// A full set of settings, again without braces. The member "inferHostnames" comes last, so cutting
// from the comma before it leaves a list that is still well formed.
const std::string kSettings =
    R"("newAppMode":"ask","trustAppleSoftware":true,"askFallback":"allow","killSwitch":"off",)"
    R"("killSwitchAllowsLAN":true,"killSwitchAllowsCaptivePortal":true,"lockdown":false,)"
    R"("historyRetentionDays":7,"inferHostnames":true)";
// Ends right after the colon of "version", so a row supplies the bare number token: adding 7.5 and
// a brace makes a complete object with a fraction in a whole-number field.
const std::string kListInfo = R"("id":"telemetry","installed":5,"entries":3,"version":)";
// The same arrangement for an unsigned field: the text stops where the value of "bytesIn" belongs.
const std::string kEvent =
    R"("id":1,"time":2,"appKey":"k","appName":"n","direction":"inbound","proto":"tcp",)"
    R"("scope":"internet","route":"direct","verdict":"allowed","reason":"r","duration":0.5,)"
    R"("bytesOut":0,"bytesIn":)";

// Takes a default snapshot through the encoder and removes one top-level member, so the row
// follows the current form without a long literal. An empty key removes nothing and gives the
// control case, which must read. The nlohmann object sorts its members, so the text also arrives
// in another order than the encoder wrote.
std::string snapshotWithout(const std::string& key) {
    auto document = nlohmann::json::parse(json::encode(FilterSnapshot{}));
    if (!key.empty()) document.erase(key);
    return document.dump();
}

// Arrays inside one another, as deep as asked: a depth of 2 gives "[[]]". The text is valid JSON,
// so only the depth can be the reason for refusing it.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// An enumeration with payloads is an object with one case key. Keys that name no case are dropped
// before counting, so a domain with a stray "note" reads, while two cases, or none, fail with the
// key-count message. A case without payload still needs an object, whose contents are ignored:
// {"x":1} reads, true is a type mismatch and null is a missing value.
const std::vector<ReadCase>& readCases() {
    // Copied into a std::string once, since many rows expect this same message as their
    // description.
    const std::string invalidKeys(json::kInvalidNumberOfKeys);
    // Whole numbers are judged by how they are written, so 7e0 is refused although it equals 7.
    // The outer object counts towards the nesting bound: arrays of depth kMaxNestingDepth - 1
    // inside an ignored member still read, one more fails, and brackets within a string do not
    // count. Where a row appends a key that kRule already has, such as "enabled":null, the later
    // value decides. A null for a required member is valueNotFound and an absent one keyNotFound,
    // even when the C++ type declares a default.
    static const std::vector<ReadCase> cases{
        {"date from number", as<Date>(), "1.5", {}},
        {"date beyond the range of a double", as<Date>(), "1e400", Kind::dataCorrupted},
        {"date from string", as<Date>(), R"("1.5")", Kind::typeMismatch},
        {"two cases in a port", as<PortMatch>(), R"({"single":{"_0":1},"range":{"_0":1,"_1":2}})",
         Kind::typeMismatch, "", invalidKeys},
        {"no case in a port", as<PortMatch>(), "{}", Kind::typeMismatch, "", invalidKeys},
        {"single and any", as<PortMatch>(), R"({"single":{"_0":443},"any":{}})", Kind::typeMismatch,
         "", invalidKeys},
        {"non-case key dropped before the count",
         as<RemoteMatch>(),
         R"({"domain":{"_0":"example.com"},"note":"x"})",
         {}},
        {"case without payload ignores contents", as<PortMatch>(), R"({"any":{"x":1}})", {}},
        {"case without payload must be an object", as<PortMatch>(), R"({"any":true})",
         Kind::typeMismatch, "any"},
        {"case payload null", as<PortMatch>(), R"({"any":null})", Kind::valueNotFound, "any"},
        {"payload value missing", as<PortMatch>(), R"({"range":{"_0":1}})", Kind::keyNotFound,
         "range._1"},
        {"enumeration with payload from text", as<RemoteMatch>(), R"("any")", Kind::typeMismatch},
        {"case key letter case", as<RemoteMatch>(), R"({"Any":{}})", Kind::typeMismatch, "",
         invalidKeys},
        {"enumeration text exact", as<FlowDirection>(), R"("outbound")", {}},
        {"enumeration text letter case", as<FlowDirection>(), R"("Outbound")", Kind::dataCorrupted},
        {"VPN state letter case", as<VPNLinkState>(), R"("OtherVPN")", Kind::dataCorrupted},
        {"unsigned case text", as<SignerKind>(), R"("unsigned")", {}},
        {"C++ spelling is no case text", as<SignerKind>(), R"("unsigned_")", Kind::dataCorrupted},
        {"missing required key with a declared default", as<FirewallRule>(),
         "{" + kRule.substr(0, kRule.find(R"("note")")) +
             R"("provenance":"user","created":1,"modified":2})",
         Kind::keyNotFound, "note"},
        {"rule without optional keys", as<FirewallRule>(), "{" + kRule + "}", {}},
        {"required value null", as<FirewallRule>(), "{" + kRule + R"(,"enabled":null})",
         Kind::valueNotFound, "enabled"},
        {"optional present with wrong type", as<FirewallRule>(), "{" + kRule + R"(,"appKey":5})",
         Kind::typeMismatch, "appKey"},
        {"unknown members ignored",
         as<FirewallSettings>(),
         "{" + kSettings + R"(,"future":{"x":[1,2]},"more":null})",
         {}},
        {"settings without historyRetentionDays", as<FirewallSettings>(),
         R"({"newAppMode":"ask","trustAppleSoftware":true,"askFallback":"allow","killSwitch":"off",)"
         R"("killSwitchAllowsLAN":true,"killSwitchAllowsCaptivePortal":true,"lockdown":false,)"
         R"("inferHostnames":true})",
         Kind::keyNotFound, "historyRetentionDays"},
        {"whole number", as<DNSListInfo>(), "{" + kListInfo + "7}", {}},
        {"fraction in a whole number", as<DNSListInfo>(), "{" + kListInfo + "7.5}",
         Kind::dataCorrupted, "version"},
        {"exponent in a whole number", as<DNSListInfo>(), "{" + kListInfo + "7e0}",
         Kind::dataCorrupted, "version"},
        {"signed whole number above its range", as<DNSListInfo>(),
         "{" + kListInfo + "9223372036854775808}", Kind::dataCorrupted, "version"},
        {"signed whole number at its floor",
         as<DNSListInfo>(),
         "{" + kListInfo + "-9223372036854775808}",
         {}},
        {"Boolean in a whole number", as<DNSListInfo>(), "{" + kListInfo + "true}",
         Kind::typeMismatch, "version"},
        {"text in a whole number", as<DNSListInfo>(), "{" + kListInfo + R"("7"})",
         Kind::typeMismatch, "version"},
        {"unsigned at its maximum", as<HistoryEvent>(), "{" + kEvent + "18446744073709551615}", {}},
        {"unsigned above its maximum", as<HistoryEvent>(), "{" + kEvent + "18446744073709551616}",
         Kind::dataCorrupted, "bytesIn"},
        {"negative unsigned", as<HistoryEvent>(), "{" + kEvent + "-1}", Kind::dataCorrupted,
         "bytesIn"},
        {"fraction in an unsigned", as<HistoryEvent>(), "{" + kEvent + "1.5}", Kind::dataCorrupted,
         "bytesIn"},
        {"number in a Boolean", as<NetworkStatus>(), R"({"isWiFi":1,"isNew":false})",
         Kind::typeMismatch, "isWiFi"},
        {"text in a Boolean", as<NetworkStatus>(), R"({"isWiFi":"true","isNew":false})",
         Kind::typeMismatch, "isWiFi"},
        {"network status with only its flags",
         as<NetworkStatus>(),
         R"({"isWiFi":false,"isNew":true})",
         {}},
        {"network status without isNew", as<NetworkStatus>(), R"({"isWiFi":false})",
         Kind::keyNotFound, "isNew"},
        {"counters without dayStart", as<Counters>(),
         R"({"allowedToday":0,"blockedToday":0,"promptsToday":0,"dnsQueriesToday":0,"dnsBlockedToday":0})",
         Kind::keyNotFound, "dayStart"},
        {"lower-case UUID", as<UUID>(), R"("6ba7b810-9dad-11d1-80b4-00c04fd430c8")", {}},
        {"UUID without hyphens", as<UUID>(), R"("6ba7b8109dad11d180b400c04fd430c8")",
         Kind::dataCorrupted},
        {"UUID with a stray digit", as<UUID>(), R"("6ba7b810-9dad-11d1-80b4-00c04fd430cg")",
         Kind::dataCorrupted},
        {"not JSON", as<Policy>(), R"({"rules":[)", Kind::dataCorrupted},
        {"trailing text", as<Policy>(), R"({} {})", Kind::dataCorrupted},
        {"ill-formed UTF-8", as<std::string>(), "\"\xC3\x28\"", Kind::dataCorrupted},
        {"nesting beyond the bound", as<Policy>(), nested(json::kMaxNestingDepth + 1),
         Kind::dataCorrupted},
        {"deep nesting inside an ignored member", as<FirewallSettings>(),
         "{" + kSettings + R"(,"x":)" + nested(json::kMaxNestingDepth) + "}", Kind::dataCorrupted},
        {"nesting up to the bound inside an ignored member",
         as<FirewallSettings>(),
         "{" + kSettings + R"(,"x":)" + nested(json::kMaxNestingDepth - 1) + "}",
         {}},
        {"brackets inside strings do not nest",
         as<FirewallSettings>(),
         "{" + kSettings + R"(,"x":")" + std::string(1000, '[') + R"(\""})",
         {}},
        {"error path through arrays", as<Policy>(), R"({"rules":[{)" + kRule + R"(},{"id":1}]})",
         Kind::typeMismatch, "rules[1].id"},
        {"policy rule without id", as<Policy>(),
         R"({"rules":[{)" + kRule.substr(kRule.find(R"("direction")")) + "}]}", Kind::keyNotFound,
         "rules[0].id"},
        {"policy settings without inferHostnames", as<Policy>(),
         R"({"settings":{)" + kSettings.substr(0, kSettings.find(R"(,"inferHostnames")")) + "}}",
         Kind::keyNotFound, "settings.inferHostnames"},
        {"policy with an unknown enumeration text", as<Policy>(),
         R"({"newNetworkProfile":"home","profiles":[{"id":"a","name":"A","inbound":"all","allowLocalNetwork":true}]})",
         Kind::dataCorrupted, "profiles[0].inbound"},
        {"policy null settings", as<Policy>(), R"({"settings":null})", {}},
        {"DNS settings without categories", as<DNSSettings>(),
         R"({"enabled":true,"blockList":[],"allowList":[],"blockBypass":false})", Kind::keyNotFound,
         "categories"},
        {"domain entry without added", as<DomainEntry>(), R"({"domain":"a","note":""})",
         Kind::keyNotFound, "added"},
        {"known network without chosenByUser", as<KnownNetwork>(),
         R"({"id":"f","name":"n","isWiFi":true,"gatewayIP":"g","profileID":"home","firstSeen":1,"lastSeen":2})",
         Kind::keyNotFound, "chosenByUser"},
        {"snapshot without dnsEvents", as<FilterSnapshot>(), snapshotWithout("dnsEvents"),
         Kind::keyNotFound, "dnsEvents"},
        {"snapshot with no DNS events", as<FilterSnapshot>(), snapshotWithout(""), {}},
        {"delta without vpn", as<LiveDelta>(),
         R"({"updated":[],"removed":[],"counters":)" + json::encode(Counters{}) +
             R"(,"appsChanged":[]})",
         Kind::keyNotFound, "vpn"},
        {"query without limit", as<HistoryQuery>(),
         R"({"kind":"events","window":"day","onlyBlocked":false,"onlyKillSwitch":false})",
         Kind::keyNotFound, "limit"},
        {"query with a negative limit",
         as<HistoryQuery>(),
         R"({"kind":"dns","window":"week","onlyBlocked":false,"onlyKillSwitch":false,"limit":-3})",
         {}},
        {"result without one of its lists", as<HistoryResult>(),
         R"({"events":[],"appTotals":[],"destinations":[]})", Kind::keyNotFound, "dnsEvents"},
        {"empty command", as<FilterCommand>(), "{}", Kind::typeMismatch, "", invalidKeys},
        {"two commands", as<FilterCommand>(),
         R"({"setDNS":{"_0":{}},"setProfiles":{"_0":[],"profilesEnabled":true,"newNetworkProfile":"p"}})",
         Kind::typeMismatch, "", invalidKeys},
        {"command with a stray member", as<FilterCommand>(), R"({"clearHistory":{},"x":1})", {}},
        {"payload-free command as true", as<FilterCommand>(), R"({"resetToDefaults":true})",
         Kind::typeMismatch, "resetToDefaults"},
        {"payload-free command with members",
         as<FilterCommand>(),
         R"({"resetToDefaults":{"a":1,"b":[]}})",
         {}},
        {"permission without action",
         as<FilterCommand>(),
         R"({"setAppPermission":{"appKey":"k","appName":"n","appPath":"p","direction":"inbound"}})",
         {}},
        {"permission without appPath", as<FilterCommand>(),
         R"({"setAppPermission":{"appKey":"k","appName":"n","direction":"inbound"}})",
         Kind::keyNotFound, "setAppPermission.appPath"},
        {"permission with a rule direction", as<FilterCommand>(),
         R"({"setAppPermission":{"appKey":"k","appName":"n","appPath":"p","direction":"any"}})",
         Kind::dataCorrupted, "setAppPermission.direction"},
        {"network hint without gatewayMAC", as<FilterCommand>(),
         R"({"networkHint":{"gatewayIP":"g","interfaceName":"i","isWiFi":true}})",
         Kind::keyNotFound, "networkHint.gatewayMAC"},
        {"profiles under a label", as<FilterCommand>(),
         R"({"setProfiles":{"profiles":[],"profilesEnabled":true,"newNetworkProfile":"p"}})",
         Kind::keyNotFound, "setProfiles._0"},
        {"command key letter case", as<FilterCommand>(), R"({"SetSettings":{}})",
         Kind::typeMismatch, "", invalidKeys},
        {"decision duration letter case", as<PromptDecision>(),
         R"({"promptID":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","action":"allow","duration":"fiveminutes","scope":"anyDestination"})",
         Kind::dataCorrupted, "duration"},
        {"decision without scope", as<PromptDecision>(),
         R"({"promptID":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","action":"allow","duration":"once"})",
         Kind::keyNotFound, "scope"},
    };
    // The table is a static local, so the reference stays valid after the function returns and the
    // rows are built only once.
    return cases;
}

// Runs the whole table in one test. A row that should read passes when nothing is thrown; a row
// that should fail must match in kind and path, and in description where one is given.
TEST(JsonReading, EdgeCases) {
    for (const auto& c : readCases()) {
        SCOPED_TRACE(c.name);
        // Only DecodeError is caught, so an exception of another type escapes the loop and fails
        // the test.
        try {
            c.decode(c.input);
            // Reached only when decoding returned, so a row that names a failure is reported here.
            EXPECT_FALSE(c.failure.has_value()) << "read although it should fail";
        } catch (const json::DecodeError& error) {
            // This has to be an ASSERT, because the next line dereferences the optional. It ends
            // the test at once, so later rows do not run after an unexpected error.
            ASSERT_TRUE(c.failure.has_value()) << error.what();
            EXPECT_EQ(error.kind(), *c.failure) << error.what();
            // Compared for each failing row. A row without a path therefore states that the error
            // lies at the root, as in "not JSON", while "rules[1].id" means the second rule's id.
            EXPECT_EQ(error.path(), c.path) << error.what();
            if (!c.description.empty()) {
                EXPECT_EQ(error.description(), c.description);
            }
        }
    }
}

// The table shows what can be read; this test shows that the values come through unchanged.
TEST(JsonReading, ValuesKeptExactly) {
    EXPECT_EQ(json::encode(Date{1.5}), "1.5");
    EXPECT_EQ(json::decode<Date>("1.5"), Date{1.5});
    // Microseconds survive at today's magnitudes because the number is read as a double with no
    // rounding to milliseconds.
    EXPECT_EQ(json::decode<Date>("1700000000.123456"), Date{1700000000.123456});
    EXPECT_EQ(json::decode<Date>(json::encode(Date::distantFuture())), Date::distantFuture());

    // The largest 64-bit value cannot be held in a double, which would round it up to
    // 18446744073709551616. Reading and writing it unchanged shows that whole numbers do not pass
    // through floating point.
    auto event = json::decode<HistoryEvent>("{" + kEvent + "18446744073709551615}");
    EXPECT_EQ(event.bytesIn, std::numeric_limits<std::uint64_t>::max());
    EXPECT_NE(json::encode(event).find("\"bytesIn\":18446744073709551615"), std::string::npos);

    // Letter case is accepted on reading but not kept: the bytes are stored and always written in
    // upper case, so both spellings compare equal.
    auto id = json::decode<UUID>(R"("6ba7b810-9dad-11d1-80b4-00c04fd430c8")");
    EXPECT_EQ(json::encode(id), R"("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")");
    EXPECT_EQ(id, json::decode<UUID>(R"("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")"));

    // Payload values are found by label, not by position. With "_1" written first, the lower bound
    // is still 1000.
    auto range = json::decode<PortMatch>(R"({"range":{"_1":2000,"_0":1000}})");
    EXPECT_EQ(range, PortMatch::range(1000, 2000));
    // The stray key is ignored and the payload beside it is kept in full.
    EXPECT_EQ(json::decode<RemoteMatch>(R"({"domain":{"_0":"example.com"},"note":"x"})"),
              RemoteMatch::domain("example.com"));
}

// For an optional member, null and absence mean the same, and writing leaves the member out. A
// text with nulls is therefore not reproduced letter for letter after a round trip.
TEST(JsonReading, NullOptionalReadsAsAbsentAndIsNotWritten) {
    auto identity = json::decode<AppIdentity>(
        R"({"key":"k","displayName":"d","path":"/p","signer":"developerID","teamID":null})");
    EXPECT_FALSE(identity.teamID.has_value());
    EXPECT_FALSE(identity.cdHash.has_value());
    // The whole text is compared, so a null written for either empty optional would show.
    EXPECT_EQ(json::encode(identity),
              R"({"key":"k","displayName":"d","path":"/p","signer":"developerID"})");
    // The path is required, so its absence fails the read instead of giving an empty path.
    EXPECT_THROW(json::decode<AppIdentity>(R"({"key":"k","displayName":"d","signer":"apple"})"),
                 json::DecodeError);
}

// At its top level a policy fills in missing members, unlike a rule or its settings, where each
// required member must be present. The clock is read first to bound the modification time that
// gets filled in.
TEST(JsonReading, PolicyIsReadTolerantly) {
    Date before = Date::now();
    Policy empty = json::decode<Policy>("{}");
    // A text without a version counts as version 1, although a freshly made default policy carries
    // 2.
    EXPECT_EQ(empty.schemaVersion, 1);
    EXPECT_GE(empty.modified, before);
    // Starting from the defaults and replacing just the version and the time shows that those two
    // are the only members where an empty object differs from them.
    Policy expected = Policy::defaults();
    expected.schemaVersion = 1;
    expected.modified = empty.modified;
    EXPECT_EQ(empty, expected);

    // At this level null is treated like a missing member and does not raise valueNotFound.
    EXPECT_EQ(json::decode<Policy>(R"({"schemaVersion":null})").schemaVersion, 1);
    // An empty list is a value of its own and is kept; the built-in profiles step in only when the
    // member is missing, as the next check shows.
    EXPECT_TRUE(json::decode<Policy>(R"({"profiles":[]})").profiles.empty());
    EXPECT_EQ(json::decode<Policy>(R"({"schemaVersion":2})").profiles, NetworkProfile::builtIns());

    // Parsing again makes it easy to count the members, but the parsed object sorts its keys. The
    // check of the order therefore works on the text itself, where rfind with position 0 tests how
    // it begins.
    auto written = nlohmann::json::parse(json::encode(empty));
    EXPECT_EQ(written.size(), 9u);
    EXPECT_EQ(written["schemaVersion"], 1);
    // Member order of the text follows the declaration.
    EXPECT_EQ(json::encode(empty).rfind(R"({"schemaVersion":1,"settings":{)", 0), 0u);
}

// JSON has no form for NaN or infinity, so encoding has to fail, and the error names the place
// just as a reading error does.
TEST(JsonWriting, NonFiniteNumbersFailToEncode) {
    HistoryEvent event = samples::historyEvent();
    event.duration = std::numeric_limits<double>::quiet_NaN();
    // The sound event comes first so that the path must show index 1; an encoder that left out the
    // index or always gave 0 would be noticed.
    HistoryResult result{.events = {samples::historyEvent(), event}};
    try {
        (void)json::encode(result);
        // Reached only if encoding returned, in which case no EncodeError was there to check.
        FAIL() << "encoded a NaN";
    } catch (const json::EncodeError& error) {
        EXPECT_EQ(error.path(), "events[1].duration");
    }
    // The variant that does not throw gives an empty result and puts the same path into the
    // message.
    std::string why;
    EXPECT_FALSE(json::tryEncode(result, &why).has_value());
    EXPECT_NE(why.find("events[1].duration"), std::string::npos);

    FirewallRule rule = samples::rule();
    // A date is written as a plain number, so it falls under the same rule as any other double.
    rule.expires = Date{std::numeric_limits<double>::infinity()};
    EXPECT_THROW((void)json::encode(rule), json::EncodeError);

    ConnectionRecord record = samples::connection();
    // The cast makes a value that has no text. Encoding must fail rather than write a number or an
    // empty text that could not be read back.
    record.direction = static_cast<FlowDirection>(7);  // no such case
    EXPECT_FALSE(json::tryEncode(record).has_value());
}

// The key tests characters that need escaping, the display name valid UTF-8, and the path a byte
// that is not valid UTF-8.
TEST(JsonWriting, TextsAreEscapedAndAlwaysValidJson) {
    // Each hex escape here ends at a space, a backslash or the closing quote. A letter from a to f
    // directly after one would be taken as part of the number.
    AppIdentity identity{
        .key = "a\"b\\c\n\x01", .displayName = "caf\xC3\xA9 \xE2\x80\x93", .path = "bad\xFF"};
    std::string text = json::encode(identity);
    EXPECT_NE(text.find(R"("key":"a\"b\\c\n\u0001")"), std::string::npos) << text;
    // Reading back shows that the text is valid JSON even though the path was not valid UTF-8. The
    // path does not survive unchanged, so such a text differs after a round trip.
    auto back = json::decode<AppIdentity>(text);
    EXPECT_EQ(back.displayName, identity.displayName);
    EXPECT_EQ(back.path, "bad\xEF\xBF\xBD");  // an ill-formed byte becomes U+FFFD
}

// The variant that does not throw gives an empty result and fills in the reason.
TEST(JsonReading, TryDecodeReportsInsteadOfThrowing) {
    std::string why;
    EXPECT_FALSE(json::tryDecode<FilterCommand>("{}", &why).has_value());
    // The failure is at the root, so the reason is the bare message with no path in it.
    EXPECT_EQ(why, std::string(json::kInvalidNumberOfKeys));
    // Goes through the shared coder objects instead of the free functions, so both ways in are
    // covered by one round trip.
    auto command = json::sharedJSONDecoder().decode<FilterCommand>(
        json::sharedJSONEncoder().encode(FilterCommand{FilterCommand::ForgetNetwork{"fp"}}));
    // Stops here if another command was read, because the next line dereferences the result of as.
    ASSERT_TRUE(command.is<FilterCommand::ForgetNetwork>());
    EXPECT_EQ(command.as<FilterCommand::ForgetNetwork>()->id, "fp");
}

}  // namespace
}  // namespace velmora
