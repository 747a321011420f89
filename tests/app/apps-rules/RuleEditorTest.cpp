/*
 * Tests the rule editor's form without any user interface. A form is opened on a rule, its fields
 * are set as the controls would set them, and the results are read back: message() says what is
 * wrong, buildRule() turns the fields into a rule, and savedRule() gives the rule to store. The
 * time is passed into each of these calls, so the tests can open a form at one moment and save it
 * at another. The later tests cover the app picker and the profile checkboxes, which write
 * directly to form.rule.
 */
#include <gtest/gtest.h>

#include "RulesTestSupport.hpp"
#include "app/core/ModelLabels.hpp"
#include "app/screens/apps-rules/RuleEditor.hpp"

namespace velmora::screens {
namespace {

using namespace testing;

// Opens a form at kNow with a UTC calendar, so that times shown in texts don't depend on the
// machine's time zone.
RuleEditorForm editorOn(FirewallRule r) {
    return RuleEditorForm(std::move(r), kNow, utcCalendar());
}

TEST(RuleEditor, BlankRuleThenAskMessageAndItsCures) {
    auto form = editorOn(blankRule(kNow));
    EXPECT_EQ(form.title({}), "New rule");
    EXPECT_EQ(form.message(kNow), std::nullopt);
    EXPECT_EQ(form.summary(kNow), "Block Any app \u00B7 outbound");
    // Ask with any app and any destination is the one combination refused here. Narrowing either
    // of them is enough to clear the message.
    form.rule.action = RuleAction::ask;
    EXPECT_EQ(form.message(kNow),
              "An Ask rule for every app would prompt for everything. Pick an app or a "
              "destination.");
    form.remoteKind = RemoteKind::local;
    EXPECT_EQ(form.message(kNow), std::nullopt);
    // Back to any destination first, so that the chosen app alone has to clear the message.
    form.remoteKind = RemoteKind::any;
    form.pickApp("k", {{"k", otherApp("k", "Firefox")}});
    EXPECT_EQ(form.message(kNow), std::nullopt);
}

TEST(RuleEditor, DestinationAndPortValidation) {
    // The built match is checked for refused input too: buildRule() doesn't validate, it hands on
    // what was typed. Callers must ask message() first.
    struct Case {
        RemoteKind kind;
        std::string text;
        PortKind port;
        std::string portA, portB;
        std::optional<std::string> message;
        RemoteMatch built;
    };
    // Destination texts lose the space around them and a domain loses its leading "*.", while case
    // and a final dot stay. Port texts aren't trimmed: "+443" is read, " 443" isn't. With the kind
    // set to any, the text left in the field is ignored.
    const Case cases[] = {
        {RemoteKind::host, "  api.example.com\t", PortKind::any, "", "", std::nullopt,
         RemoteMatch::host("api.example.com")},
        {RemoteKind::host, "API.Example.com.", PortKind::any, "", "", std::nullopt,
         RemoteMatch::host("API.Example.com.")},
        {RemoteKind::host, "", PortKind::any, "", "", "\u201C\u201D isn't a valid host name.",
         RemoteMatch::host("")},
        {RemoteKind::host, "bad name", PortKind::any, "", "",
         "\u201Cbad name\u201D isn't a valid host name.", RemoteMatch::host("bad name")},
        {RemoteKind::domain, "*.example.com", PortKind::any, "", "", std::nullopt,
         RemoteMatch::domain("example.com")},
        {RemoteKind::cidr, "10.0.0.1", PortKind::any, "", "", std::nullopt,
         RemoteMatch::cidr("10.0.0.1")},
        {RemoteKind::cidr, "10.0.0.0/33", PortKind::any, "", "",
         "\u201C10.0.0.0/33\u201D isn't a valid address range. Use the form 10.0.0.0/8.",
         RemoteMatch::cidr("10.0.0.0/33")},
        {RemoteKind::ip, "300.1.1.1", PortKind::any, "", "",
         "\u201C300.1.1.1\u201D isn't a valid IP address.", RemoteMatch::ip("300.1.1.1")},
        {RemoteKind::ip, "2001:db8::1", PortKind::single, "+443", "", std::nullopt,
         RemoteMatch::ip("2001:db8::1")},
        {RemoteKind::any, "kept text", PortKind::single, " 443", "", "Ports run from 1 to 65535.",
         RemoteMatch::any()},
        {RemoteKind::any, "", PortKind::single, "70000", "", "Ports run from 1 to 65535.",
         RemoteMatch::any()},
        {RemoteKind::any, "", PortKind::single, "", "", "Ports run from 1 to 65535.",
         RemoteMatch::any()},
        {RemoteKind::any, "", PortKind::range, "1000", "", "That port range isn't valid.",
         RemoteMatch::any()},
        {RemoteKind::any, "", PortKind::range, "2000", "1000", "That port range isn't valid.",
         RemoteMatch::any()},
        {RemoteKind::local, "", PortKind::range, "1", "65535", std::nullopt,
         RemoteMatch::localNetwork()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + "|" + c.portA + "|" + c.portB);
        auto form = editorOn(blankRule(kNow));
        form.remoteKind = c.kind;
        form.remoteText = c.text;
        form.portKind = c.port;
        form.portA = c.portA;
        form.portB = c.portB;
        EXPECT_EQ(form.message(kNow), c.message);
        EXPECT_EQ(form.buildRule(kNow).remote, c.built);
    }
    // readPort() only reads a signed 64-bit number and leaves the port range to the form. Text
    // that isn't a number, or is too large for 64 bits, gives 0, which lies outside 1 to 65535.
    EXPECT_EQ(readPort("+443"), 443);
    EXPECT_EQ(readPort("-5"), -5);
    EXPECT_EQ(readPort("99999999999999999999"), 0);
    // The lowest 64-bit value still fits and must not be taken for an overflow.
    EXPECT_EQ(readPort("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(readPort("4 43"), 0);
}

TEST(RuleEditor, LoadsFieldsFromTheRule) {
    auto r = blankRule(kNow);
    r.remote = RemoteMatch::domain("example.org");
    r.port = PortMatch::range(1000, 2000);
    auto form = editorOn(r);
    EXPECT_EQ(form.remoteKind, RemoteKind::domain);
    EXPECT_EQ(form.remoteText, "example.org");
    EXPECT_EQ(form.portKind, PortKind::range);
    EXPECT_EQ(form.portA, "1000");
    EXPECT_EQ(form.portB, "2000");
    // Switching kinds keeps the typed texts.
    form.portKind = PortKind::any;
    form.portKind = PortKind::range;
    // Both ends are still there after the switch to any and back, so the range is rebuilt without
    // typing it again.
    EXPECT_EQ(form.buildRule(kNow).port, PortMatch::range(1000, 2000));

    r.port = PortMatch::single(53);
    // The local network has no text of its own, so only the kind is loaded.
    r.remote = RemoteMatch::localNetwork();
    form = editorOn(r);
    EXPECT_EQ(form.portKind, PortKind::single);
    EXPECT_EQ(form.portA, "53");
    EXPECT_EQ(form.remoteKind, RemoteKind::local);
}

TEST(RuleEditor, Expiry) {
    auto never = editorOn(blankRule(kNow));
    EXPECT_EQ(never.expiry, RuleExpiry::never);
    EXPECT_EQ(never.expiryChoices().size(), 4u);
    // A rule that never ends has no expiry value at all.
    EXPECT_FALSE(never.savedRule(kNow).expires);
    never.expiry = RuleExpiry::day;
    // The duration runs from the moment of saving, not from opening the form: saved 5 seconds
    // later, the rule ends at kNow + 5 + 86400.
    EXPECT_EQ(never.savedRule(kNow + 5).expires, kNow + 5 + 86400);

    // A rule that still runs keeps its end unless another duration is chosen.
    auto temporary = blankRule(kNow);
    temporary.expires = kNow + 600;
    auto form = editorOn(temporary);
    // The form compares the end with the time it was opened at. 600 seconds ahead still runs, so
    // "keep" is offered first and preselected.
    EXPECT_EQ(form.expiry, RuleExpiry::keep);
    EXPECT_EQ(form.expiryChoices().front(), RuleExpiry::keep);
    // kNow is 08:00 in the UTC calendar, so an end 600 seconds later reads 08:10.
    EXPECT_EQ(form.expiryTitle(RuleExpiry::keep), "Keep current end (until 08:10)");
    // Saving two minutes later must not push the kept end back by two minutes.
    EXPECT_EQ(form.savedRule(kNow + 120).expires, kNow + 600);
    form.expiry = RuleExpiry::hour;
    // A newly chosen duration replaces the old end and counts from saving: kNow + 120 + 3600.
    EXPECT_EQ(form.savedRule(kNow + 120).expires, kNow + 120 + 3600);

    // An end already passed opens as five minutes, with no keep choice.
    temporary.expires = kNow - 10;
    auto passed = editorOn(temporary);
    EXPECT_EQ(passed.expiry, RuleExpiry::five);
    EXPECT_EQ(passed.expiryChoices().size(), 4u);
    // The preselected five minutes count from saving, giving kNow + 300 rather than five minutes
    // after the old end.
    EXPECT_EQ(passed.savedRule(kNow).expires, kNow + 300);
}

TEST(RuleEditor, SavingSetsProvenanceAndModifiedOnly) {
    auto builtIn = blankRule(kNow - 1000);
    builtIn.provenance = RuleProvenance::builtIn;
    builtIn.enabled = false;
    auto saved = editorOn(builtIn).savedRule(kNow);
    // A built-in rule becomes the user's own once it is saved from the editor. Other origins, such
    // as prompt below, are kept.
    EXPECT_EQ(saved.provenance, RuleProvenance::user);
    EXPECT_EQ(saved.modified, kNow);
    // Identity, creation time and the on/off switch pass through, so the saved rule can take the
    // place of the old one.
    EXPECT_EQ(saved.created, builtIn.created);
    EXPECT_EQ(saved.id, builtIn.id);
    EXPECT_FALSE(saved.enabled);
    auto prompt = builtIn;
    prompt.provenance = RuleProvenance::prompt;
    EXPECT_EQ(editorOn(prompt).savedRule(kNow).provenance, RuleProvenance::prompt);
    // The title depends on the rules passed in: with this rule among them it is an edit, while the
    // empty list in the first test makes it a new rule.
    EXPECT_EQ(editorOn(prompt).title({prompt}), "Edit rule");
}

TEST(RuleEditor, TitlesOfRows) {
    auto form = editorOn(blankRule(kNow));
    EXPECT_EQ(form.portRowTitle(), "Port");
    form.rule.direction = RuleDirection::inbound;
    // Only a purely inbound rule means a port on this computer. Any direction keeps the plain
    // title.
    EXPECT_EQ(form.portRowTitle(), "Port on this computer");
    form.rule.direction = RuleDirection::any;
    EXPECT_EQ(form.portRowTitle(), "Port");
    EXPECT_EQ(hostHint(),
              "Matches only when the system reports the host name. Apps that connect to a bare IP "
              "address need an address rule.");
}

TEST(RuleEditor, AppChoicesAndPicking) {
    // The map has no order of its own, so the order of the choices must come from the form.
    std::unordered_map<std::string, AppProfile> apps{
        {"z", otherApp("z", "zed")},
        {"a", otherApp("a", "Alpha")},
        {"v", otherApp("v", "VelmoraVPN")},
    };
    apps["v"].identity.teamID = "K8RW2TF417";  // the maker's own: never offered
    auto r = blankRule(kNow);
    // The rule names an app that isn't in the map. It must still appear among the choices, or
    // opening the rule would lose its app.
    r.appKey = "gone";
    r.appName = "Old app";
    auto form = editorOn(r);
    EXPECT_EQ(form.appChoices(apps),
              (std::vector<AppChoice>{{std::nullopt, "Any app"}, {"a", "Alpha"}, {"z", "zed"},
                                      {"gone", "Old app"}}));
    form.rule.appName.reset();
    // Without a stored name the extra entry shows its key.
    EXPECT_EQ(form.appChoices(apps).back(), (AppChoice{"gone", "gone"}));

    // Picking copies the app's name and code hash into the rule along with the key.
    form.pickApp("a", apps);
    EXPECT_EQ(form.rule.appName, "Alpha");
    EXPECT_EQ(form.rule.appCDHash, "abc123");
    form.pickApp(std::nullopt, apps);
    // "Any app" must clear all four fields. A path or hash left behind would still tie the rule to
    // the old app.
    EXPECT_FALSE(form.rule.appKey || form.rule.appName || form.rule.appPath ||
                 form.rule.appCDHash);
    form.pickApp("gone", apps);  // the extra entry keeps its key only
    EXPECT_EQ(form.rule.appKey, "gone");
    EXPECT_FALSE(form.rule.appName);

    // Choosing a program on disk.
    EXPECT_EQ(chooseApp(form, std::nullopt).toast, "Couldn't read that app's signature.");
    // An unreadable program leaves the earlier choice in place.
    EXPECT_EQ(form.rule.appKey, "gone");
    auto vendor = chooseApp(form, apps["v"].identity);
    EXPECT_EQ(vendor.toast, "VelmoraVPN is always allowed and doesn't need rules.");
    // The maker's own app is turned down as information, not as an error, and again the rule stays
    // as it was.
    EXPECT_FALSE(vendor.toastIsDanger);
    EXPECT_EQ(form.rule.appKey, "gone");
    auto picked = otherApp("path:/opt/tool", "tool").identity;
    EXPECT_TRUE(chooseApp(form, picked).changed);
    EXPECT_EQ(form.rule.appKey, "path:/opt/tool");
    // The program isn't in the map either, so it takes the place of "gone" as the extra entry at
    // the end.
    EXPECT_EQ(form.appChoices(apps).back(), (AppChoice{"path:/opt/tool", "tool"}));
}

TEST(RuleEditor, ProfileCheckboxes) {
    const std::vector<NetworkProfile> profiles = {
        {.id = "home", .name = "Home"}, {.id = "work", .name = "Work"}, {.id = "pub", .name = "P"}};
    auto form = editorOn(blankRule(kNow));
    EXPECT_EQ(form.scopeLine(), "Applies on every network. Tick profiles to limit it.");
    // "pub" is ticked before "home", yet the stored ids follow the order of the profile list. The
    // order of clicking leaves no trace in the rule.
    form.setProfileTicked("pub", true, profiles);
    form.setProfileTicked("home", true, profiles);
    EXPECT_EQ(form.rule.profileIDs, (std::vector<std::string>{"home", "pub"}));
    EXPECT_TRUE(form.profileTicked("pub"));
    EXPECT_EQ(form.scopeLine(), "Applies only on networks using these profiles.");
    form.setProfileTicked("home", false, profiles);
    form.setProfileTicked("pub", false, profiles);
    // Unticking the last box removes the list instead of leaving it empty. No list means every
    // network, while an empty list still counts as a limit.
    EXPECT_FALSE(form.rule.profileIDs);

    // An empty list arrives as it is and stays until a box changes.
    auto r = blankRule(kNow);
    r.profileIDs = std::vector<std::string>{};
    auto empty = editorOn(r);
    EXPECT_EQ(empty.scopeLine(), "Applies only on networks using these profiles.");
    EXPECT_EQ(empty.savedRule(kNow).profileIDs, std::vector<std::string>{});
    // One tick and its removal turn the empty list into no list, as with any rule whose last box
    // is cleared.
    empty.setProfileTicked("work", true, profiles);
    empty.setProfileTicked("work", false, profiles);
    EXPECT_FALSE(empty.rule.profileIDs);
}

}  // namespace
}  // namespace velmora::screens
