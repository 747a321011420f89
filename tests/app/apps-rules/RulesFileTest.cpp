/*
 * Tests the rules file in both directions. exportedRules() picks the rules to write and
 * encodeRulesFile() makes the JSON text. readRulesFile() takes such a text and the current
 * policy's rules, and returns either the rules or a refusal with a message. Most tests start from
 * a text the encoder wrote, so writer and reader are held to the same form, and the refusal tests
 * then change that text in one place at a time. Dates are kept in whole seconds, so rules compare
 * equal after a round trip only if they had no fractions before.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RulesTestSupport.hpp"
#include "app/screens/apps-rules/RulesFile.hpp"

namespace velmora::screens {
namespace {

using namespace testing;
using nlohmann::json;

// The one message for anything that isn't in the file's form, from broken JSON to a missing member
// or a wrong type.
const char* const kNotAFile = "That isn't a VelmoraVPN Firewall rules file.";

// A varied policy of `count` rules, every third one built in, all in whole seconds.
std::vector<FirewallRule> policyRules(std::size_t count) {
    std::vector<FirewallRule> rules;
    for (std::size_t i = 0; i < count; ++i) {
        FirewallRule r;
        r.id = velmora::testing::fixtures::uuidFor(i, 7);
        // Cycles through the three actions by number, so this relies on RuleAction being numbered
        // from 0.
        r.action = static_cast<RuleAction>(i % 3);
        if (r.action == RuleAction::ask) r.appKey = "app" + std::to_string(i);
        switch (i % 5) {
            case 0: r.remote = RemoteMatch::host("h" + std::to_string(i) + ".example.com"); break;
            case 1: r.remote = RemoteMatch::domain("example.org"); break;
            // The remainder keeps the last part of the address between 0 and 249, valid for any
            // count.
            case 2: r.remote = RemoteMatch::ip("203.0.113." + std::to_string(i % 250)); break;
            case 3: r.remote = RemoteMatch::cidr("10.0.0.0/8"); break;
            default: r.remote = RemoteMatch::localNetwork(); break;
        }
        // Remainders 0 and 3 keep the default port match, so rules without a port setting occur as
        // well.
        if (i % 4 == 1) r.port = PortMatch::single(443);
        if (i % 4 == 2) r.port = PortMatch::range(1000, 2000);
        if (i % 7 == 0) r.expires = kNow + double(i);
        if (i % 6 == 0) r.profileIDs = std::vector<std::string>{"home", "work"};
        // The comma puts both assignments under the one condition. The quotes and the accented
        // letter make the writer escape and encode text properly.
        if (i % 8 == 0) r.appName = "Name \"quoted\" \u00E9", r.appPath = "/usr/bin/x";
        r.enabled = i % 2 == 0;
        r.note = i % 9 == 0 ? "note " + std::to_string(i) : "";
        r.provenance = i % 3 == 0 ? RuleProvenance::builtIn : RuleProvenance::imported;
        r.created = kNow - double(i) * 60;
        r.modified = kNow - double(i);
        rules.push_back(r);
    }
    return rules;
}

// Gives the refusal's message, or an empty text when the rules were accepted. An expected "" below
// therefore means success.
std::string messageOf(const RulesFileReading& reading) {
    auto* refusal = std::get_if<RulesFileRefusal>(&reading);
    return refusal ? refusal->message : "";
}

TEST(RulesFile, InternetDateTimes) {
    // The fraction is cut off, not rounded: .75 still gives 09:30:00.
    EXPECT_EQ(internetDateTime(Date{1740821400.75}), "2025-03-01T09:30:00Z");
    // Offsets are taken off to reach UTC: 10:30 at +01:00 and 04:00 at -05:30 are both 09:30. A
    // date must have its zone and the "T", and must exist, so 30 February is refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2025-03-01T09:30:00Z", 1740821400},
        {"2025-03-01T10:30:00+01:00", 1740821400},
        {"2025-03-01T04:00:00-05:30", 1740821400},
        {"2025-03-01T09:30:00.5Z", std::nullopt},  // fractions are not the file's form
        {"2025-03-01 09:30:00Z", std::nullopt},
        {"2025-03-01T09:30:00", std::nullopt},
        {"2025-02-30T09:30:00Z", std::nullopt},
        {"1740821400", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        auto parsed = parseInternetDateTime(text);
        EXPECT_EQ(parsed.has_value(), seconds.has_value()) << text;
        // The values are compared only when both exist. A mismatch in that was reported just
        // above, and reading an empty optional here would be undefined.
        if (parsed && seconds) {
            EXPECT_EQ(parsed->secondsSince1970, *seconds) << text;
        }
    }
}

TEST(RulesFile, ExportIsSortedIndentedAndLeavesBuiltInsOut) {
    auto rules = policyRules(10);  // 4 built in, 6 others
    // Rules 0, 3, 6 and 9 are built in, which leaves six.
    auto kept = exportedRules(rules);
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_EQ(exportedMessage(kept.size()), "Exported 6 rules.");
    const std::string text = encodeRulesFile(kept, Date{1740821400.4});
    EXPECT_EQ(text.substr(0, 2), "{\n");
    // The line break and two spaces check the indent, and the fraction in the export time is gone.
    EXPECT_NE(text.find("\n  \"exported\": \"2025-03-01T09:30:00Z\",\n"), std::string::npos);
    // Keys in sorted order at every level.
    EXPECT_LT(text.find("\"exported\""), text.find("\"format\""));
    EXPECT_LT(text.find("\"format\""), text.find("\"rules\""));
    EXPECT_LT(text.find("\"rules\""), text.find("\"version\""));
    EXPECT_LT(text.find("\"action\""), text.find("\"created\""));
    EXPECT_LT(text.find("\"remote\""), text.find("\"version\""));
    const json file = json::parse(text);
    EXPECT_EQ(file.at("version"), 1);
    EXPECT_EQ(file.at("format"), "velmoravpn-firewall-rules");
    // The first exported rule is number 1 of the policy, since number 0 is built in. It has no
    // expiry because 1 isn't a multiple of 7.
    EXPECT_TRUE(file.at("rules")[0].at("created").is_string());
    EXPECT_FALSE(file.at("rules")[0].contains("expires"));  // absent values are left out
    // A policy of one rule holds only the built-in number 0. The export must then be an empty
    // list, not a missing member.
    EXPECT_EQ(json::parse(encodeRulesFile(exportedRules(policyRules(1)), kNow)).at("rules"),
              json::array());
}

TEST(RulesFile, ThousandRulesRoundTripUnchanged) {
    auto rules = policyRules(1000);
    // One origin for all rules, so that the comparison doesn't depend on how built-in rules are
    // handled.
    for (auto& r : rules) r.provenance = RuleProvenance::imported;
    auto read = readRulesFile(encodeRulesFile(rules, kNow), {});
    // Asserted before std::get, which would throw on a refusal. The message shows the reason.
    ASSERT_TRUE(std::holds_alternative<std::vector<FirewallRule>>(read)) << messageOf(read);
    EXPECT_EQ(std::get<std::vector<FirewallRule>>(read), rules);
}

TEST(RulesFile, FractionalSecondsAreDropped) {
    auto r = rule(RuleAction::block, RemoteMatch::host("a.example"));
    r.created = Date{1740821400.625};
    auto read = readRulesFile(encodeRulesFile({r}, kNow), {});
    ASSERT_TRUE(std::holds_alternative<std::vector<FirewallRule>>(read));
    // The .625 is lost on the way through the file, which is why the policy above uses whole
    // seconds only.
    EXPECT_EQ(std::get<std::vector<FirewallRule>>(read)[0].created, Date{1740821400});
}

TEST(RulesFile, ChecksInOrder) {
    std::vector<FirewallRule> three = {rule(RuleAction::block, RemoteMatch::host("a.example")),
                                       rule(RuleAction::allow, RemoteMatch::ip("203.0.113.1")),
                                       rule(RuleAction::block, RemoteMatch::domain("example.org"))};
    // Fixed, distinct ids, so that the cases can repeat one on purpose and the messages can be
    // predicted.
    for (std::size_t i = 0; i < three.size(); ++i)
        three[i].id = velmora::testing::fixtures::uuidFor(i + 1, 3);
    const std::string firstID = three[0].id.string();
    const std::string text = encodeRulesFile(three, kNow);
    // A built-in rule of the policy that the import keeps, with the id of the second rule.
    auto builtIn = rule(RuleAction::allow);
    builtIn.provenance = RuleProvenance::builtIn;
    builtIn.id = three[1].id;
    // The same id, but on a rule of the user's. An import replaces such a rule, so the id is free
    // again.
    auto replaced = builtIn;
    replaced.provenance = RuleProvenance::user;
    struct Case {
        const char* name;
        // Edits the parsed file before it is written out and read. Each case changes only what its
        // name says.
        std::function<void(json&)> change;
        std::string message;  // empty: accepted
    };
    const std::string newer = "That file was made by a newer version. Update the app first.";
    // The checks run in the order form, version, rules. Unknown members are ignored and version 0
    // is accepted. 2 to the power 63 doesn't fit a signed 64-bit number, but must still be read as
    // a newer version and not wrap to a negative one.
    const Case cases[] = {
        {"as written", [](json&) {}, ""},
        {"extra members", [](json& f) { f["extra"] = 1; f["rules"][0]["colour"] = "red"; }, ""},
        {"version 0", [](json& f) { f["version"] = 0; }, ""},
        {"empty list", [](json& f) { f["rules"] = json::array(); }, ""},
        {"offset dates", [](json& f) { f["rules"][0]["created"] = "2025-03-01T10:30:00+01:00"; },
         ""},
        {"not an object", [](json& f) { f = json::array(); }, kNotAFile},
        {"no exported", [](json& f) { f.erase("exported"); }, kNotAFile},
        {"no rules", [](json& f) { f.erase("rules"); }, kNotAFile},
        {"version as text", [](json& f) { f["version"] = "1"; }, kNotAFile},
        {"version fraction", [](json& f) { f["version"] = 1.5; }, kNotAFile},
        {"marker in capitals", [](json& f) { f["format"] = "VELMORAVPN-FIREWALL-RULES"; },
         kNotAFile},
        {"seconds as date", [](json& f) { f["rules"][1]["modified"] = 1740821400; }, kNotAFile},
        {"fractional date", [](json& f) { f["exported"] = "2025-03-01T09:30:00.250Z"; },
         kNotAFile},
        {"rule without action", [](json& f) { f["rules"][2].erase("action"); }, kNotAFile},
        {"unknown action", [](json& f) { f["rules"][2]["action"] = "deny"; }, kNotAFile},
        {"version 2", [](json& f) { f["version"] = 2; }, newer},
        {"huge version", [](json& f) { f["version"] = std::uint64_t(1) << 63; }, newer},
        // The version is checked after the form: a newer file that is no rules file is refused
        // as such.
        {"version 2 and broken", [](json& f) { f["version"] = 2; f.erase("exported"); },
         kNotAFile},
        {"third rule invalid",
         [](json& f) { f["rules"][2]["remote"] = {{"ip", {{"_0", "999.1.1.1"}}}}; },
         "Import refused: \u201C999.1.1.1\u201D isn't a valid IP address."},
        {"newer beats invalid",
         [](json& f) {
             // Port 0 would be refused on its own, but the newer version is reported first: its
             // rules may follow other limits.
             f["version"] = 2;
             f["rules"][0]["port"] = {{"single", {{"_0", 0}}}};
         },
         newer},
        {"duplicate ids", [](json& f) { f["rules"][2]["id"] = f["rules"][0]["id"]; },
         "Import refused: more than one rule has the id " + firstID + "."},
        {"not JSON", [&](json&) {}, kNotAFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed afresh for each case, so that no change carries over to the next.
        json file = json::parse(text);
        c.change(file);
        // Edited JSON always comes out well formed, so broken text is made by cutting the file off
        // after 40 characters.
        const std::string written = std::string(c.name) == "not JSON" ? text.substr(0, 40)
                                                                      : file.dump();
        EXPECT_EQ(messageOf(readRulesFile(written, {})), c.message);
    }
    // The rules are handed on unchanged and in file order.
    auto read = readRulesFile(text, {replaced});
    ASSERT_TRUE(std::holds_alternative<std::vector<FirewallRule>>(read));
    EXPECT_EQ(std::get<std::vector<FirewallRule>>(read).size(), 3u);
    // An id that a kept built-in rule has is refused; a replaced rule's id is not.
    EXPECT_EQ(messageOf(readRulesFile(text, {builtIn})),
              "Import refused: more than one rule has the id " + three[1].id.string() + ".");
}

TEST(RulesFile, VeryLargeFileIsRead) {
    std::vector<FirewallRule> rules;
    for (std::size_t i = 0; i < 20000; ++i) {
        auto r = rule(RuleAction::block, RemoteMatch::host("h" + std::to_string(i) + ".example"));
        // Each rule has its own id, so the check for repeated ids has to get through all 20000
        // without finding one.
        r.id = velmora::testing::fixtures::uuidFor(i, 9);
        // Both times are set to the fixed clock, so the file's content is the same on each run.
        r.created = r.modified = kNow;
        rules.push_back(r);
    }
    auto read = readRulesFile(encodeRulesFile(rules, kNow), {});
    ASSERT_TRUE(std::holds_alternative<std::vector<FirewallRule>>(read)) << messageOf(read);
    // The count shows that no rule was cut off or dropped on the way.
    EXPECT_EQ(std::get<std::vector<FirewallRule>>(read).size(), 20000u);
    // Deep nesting is refused as not a rules file, never a crash.
    EXPECT_EQ(messageOf(readRulesFile(std::string(100000, '[') + std::string(100000, ']'), {})),
              kNotAFile);
}

}  // namespace
}  // namespace velmora::screens
