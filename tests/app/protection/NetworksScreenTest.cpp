// The networks screen: the current network card, the known networks, the profile choice with
// the Home confirmation, rename and forget, and the profile editor.
#include <gtest/gtest.h>

#include "app/screens/protection/NetworksScreen.hpp"
#include "app/screens/protection/NetworksTexts.hpp"
#include "app/screens/protection/ProfileEditor.hpp"
#include "protection/ProtectionHarness.hpp"

namespace velmora::protection {
namespace {

using testing::fixtures::kNow;

// The records share one gateway address, so the id is what tells them apart. By default the
// profile counts as chosen by the user; passing false for `chosen` gives a network still waiting
// for that choice.
KnownNetwork network(std::string id, std::string name, Date lastSeen,
                     std::string profile = "public", bool chosen = true) {
    KnownNetwork n;
    n.id = std::move(id);
    n.name = std::move(name);
    n.isWiFi = true;
    n.gatewayIP = "192.168.1.1";
    n.profileID = std::move(profile);
    n.chosenByUser = chosen;
    n.firstSeen = lastSeen;
    n.lastSeen = lastSeen;
    return n;
}

// The fingerprint links the current network to its record: "gw:aa" matches the one stored here,
// while nullopt stands for a router not identified yet. The profile in force is set separately,
// through `network.profileID`.
AppState onNetwork(std::optional<std::string> fingerprint, bool isNew = false) {
    AppState s = AppState::initial(kNow);
    s.policy.networks = {network("gw:aa", "Home Wi-Fi", kNow - 60, "home")};
    s.network.gatewayIP = "192.168.1.1";
    s.network.isWiFi = true;
    s.network.networkName = "Home Wi-Fi";
    s.network.fingerprint = std::move(fingerprint);
    s.network.profileID = "home";
    s.network.isNew = isNew;
    return s;
}

TEST(CurrentNetwork, TheCardFollowsWhatIsKnownOfTheNetwork) {
    AppState none = AppState::initial(kNow);
    EXPECT_FALSE(currentNetworkCard(none).connected);
    EXPECT_EQ(networkTexts::notConnected, "Not connected to a network.");

    const CurrentNetworkCard known = currentNetworkCard(onNetwork("gw:aa"));
    EXPECT_TRUE(known.connected);
    EXPECT_EQ(known.name, "Home Wi-Fi");
    EXPECT_EQ(known.detail, "Wi-Fi \u00B7 router 192.168.1.1");
    // The card finds the record by comparing the fingerprint with the record's id; the profile
    // control needs this id to know which network to change.
    EXPECT_EQ(known.recordID, "gw:aa");
    EXPECT_EQ(known.recordProfile, "home");
    EXPECT_EQ(known.profileChip, "Home profile");
    EXPECT_EQ(known.profileTone, Tone::secure);
    EXPECT_EQ(known.profileSummary, "Incoming: follow my rules \u00B7 local devices allowed");
    EXPECT_EQ(known.bannerMessage, std::nullopt);
    EXPECT_EQ(known.notIdentifiedText, std::nullopt);

    // A new network with a record gets the banner naming the fallback profile.
    AppState fresh = onNetwork("gw:aa", true);
    // The banner names the profile for new networks and not the "home" of the record, so the two
    // are made to differ.
    fresh.policy.newNetworkProfile = "work";
    EXPECT_EQ(currentNetworkCard(fresh).bannerMessage, "It's using Work until you pick one above.");
    // No profile has this id. The text then falls back to Public instead of showing an empty name
    // or the raw id.
    fresh.policy.newNetworkProfile = "gone";
    EXPECT_EQ(currentNetworkCard(fresh).bannerMessage,
              "It's using Public until you pick one above.");

    // Not identified yet: no record, no control, no banner, the explanation instead.
    AppState unidentified = onNetwork(std::nullopt, true);
    unidentified.network.networkName.reset();
    unidentified.network.isWiFi = false;
    // The tone follows the profile, so "work" replaces the "home" set by the helper, whose tone
    // would be secure.
    unidentified.network.profileID = "work";
    const CurrentNetworkCard card = currentNetworkCard(unidentified);
    EXPECT_EQ(card.name, "Unknown network");
    EXPECT_EQ(card.detail, "Wired \u00B7 router 192.168.1.1 \u00B7 not identified yet");
    EXPECT_EQ(card.recordID, std::nullopt);
    EXPECT_EQ(card.bannerMessage, std::nullopt);
    EXPECT_EQ(card.profileTone, Tone::info);
    EXPECT_EQ(card.notIdentifiedText,
              "The router hasn't been identified yet, so this network is treated as Public. It "
              "usually takes a few seconds after joining.");
}

TEST(KnownNetworks, NewestFirstWithTheirMarks) {
    AppState s = onNetwork("gw:bb");
    // The policy's order is Office, Café, Hotel. Café was seen 30 seconds ago and goes first; the
    // other two tie at 7200 seconds, "2 h ago", so the sort must be stable to keep Office before
    // Hotel. The current mark follows the fingerprint "gw:bb", not the position in the list.
    s.policy.networks = {network("gw:aa", "Office", kNow - 7200, "work"),
                         network("gw:bb", "Café", kNow - 30, "public", false),
                         network("gw:cc", "Hotel", kNow - 7200, "public")};
    const auto rows = knownNetworkRows(s, kNow);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Café");
    EXPECT_TRUE(rows[0].current);
    // "Not chosen yet" comes from `chosenByUser` being false, which is set for this record alone.
    EXPECT_EQ(rows[0].detail, "Last joined 30s ago \u00B7 not chosen yet");
    EXPECT_EQ(rows[1].name, "Office");  // equal times keep the policy's order
    EXPECT_FALSE(rows[1].current);
    EXPECT_EQ(rows[1].detail, "Last joined 2 h ago");
    EXPECT_EQ(rows[2].name, "Hotel");
    EXPECT_EQ(rows[2].optionsLabel, "Options for Hotel");
    EXPECT_EQ(knownNetworksCount(s.policy), "3");
    EXPECT_EQ(networkTexts::noKnownNetworksText(),
              "Networks appear here once this computer joins them.");
}

struct NetworksScreenTest : ::testing::Test {
    // The body runs after `h` and `screen` are built, although they are declared below it. Known
    // networks reach the model through a command's reply, so the record is seeded that way and not
    // written into the state.
    NetworksScreenTest() {
        Policy policy = h.state().policy;
        policy.networks = {network("gw:aa", "Home Wi-Fi", kNow - 60, "work")};
        CommandResult result = h.ok(std::nullopt, policy);
        // No network has the id "none"; the command is there to have something waiting that
        // `replyCommand` can answer with the prepared policy.
        h.model->forgetNetwork("none");  // a command whose reply brings the networks
        h.link.replyCommand(result);
        h.run();
    }
    // Must stay above `screen`, which is built from this harness's model.
    testing::ProtectionHarness h;
    NetworksScreen screen{*h.model};
};

TEST_F(NetworksScreenTest, HomeAsksFirstAndOtherProfilesAreSentAtOnce) {
    // Choosing Home just records the choice and opens the question. Nothing is sent until
    // `useHome`.
    screen.chooseProfile("home", "gw:aa");
    ASSERT_TRUE(screen.confirmHome);
    EXPECT_TRUE(h.link.commands.empty());
    screen.closeHomeConfirmation();  // cancelled: nothing sent, the old profile stays
    EXPECT_FALSE(screen.confirmHome);
    EXPECT_TRUE(h.link.commands.empty());

    screen.chooseProfile("home", "gw:aa");
    // Sends the choice remembered by `chooseProfile`. The name is absent because this edit
    // concerns the profile alone.
    screen.useHome();
    auto sent = h.pending<FilterCommand::AssignNetwork>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->id, "gw:aa");
    EXPECT_EQ(sent->profileID, "home");
    EXPECT_EQ(sent->name, std::nullopt);
    EXPECT_FALSE(screen.confirmHome);
    // `pending` looks at the oldest waiting command, so this one must be answered before the next
    // can be read.
    h.answerAll();

    screen.chooseProfile("public", "gw:aa");
    sent = h.pending<FilterCommand::AssignNetwork>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->profileID, "public");
    // Unlike profile edits, an assignment is not applied ahead of the reply. The record still
    // holds the "work" seeded by the fixture, with "public" sent and unanswered.
    EXPECT_EQ(h.state().policy.networks[0].profileID, "work");  // nothing changes locally
}

TEST_F(NetworksScreenTest, RenameSendsTheTextAsTypedWithTheProfileAtOpening) {
    screen.startRename("gw:aa");
    ASSERT_TRUE(screen.renaming);
    EXPECT_EQ(screen.newName, "Home Wi-Fi");
    screen.cancelRename();
    EXPECT_FALSE(screen.renaming);
    EXPECT_TRUE(h.link.commands.empty());

    screen.startRename("gw:aa");
    // Spaces alone are neither trimmed nor refused by the screen; they go out unchanged, and the
    // rename closes as usual.
    screen.newName = "   ";
    screen.saveRename();
    EXPECT_FALSE(screen.renaming);
    auto sent = h.pending<FilterCommand::AssignNetwork>();
    ASSERT_TRUE(sent);
    // Renaming and choosing a profile share one command, so a rename must carry the network's
    // profile along, here the seeded "work".
    EXPECT_EQ(sent->profileID, "work");
    EXPECT_EQ(sent->name, "   ");
    h.answerAll();

    // Forgetting asks no question: the command is waiting straight after the call.
    screen.forget("gw:aa");
    auto forgotten = h.pending<FilterCommand::ForgetNetwork>();
    ASSERT_TRUE(forgotten);
    EXPECT_EQ(forgotten->id, "gw:aa");
}

TEST_F(NetworksScreenTest, ProfileEditsSwitchAndNewNetworksSendTheWholeState) {
    // Dereferenced without a check, so the snapshot's policy must contain a profile with the id
    // "work". The copy lets the edit go through the screen and leaves the model's own state alone.
    NetworkProfile work = *h.state().policy.profile("work");
    work.killSwitch = KillSwitchMode::strict;
    screen.applyEdit(work);
    EXPECT_EQ(h.state().policy.profile("work")->killSwitch, KillSwitchMode::strict);  // at once
    auto sent = h.pending<FilterCommand::SetProfiles>();
    ASSERT_TRUE(sent);
    // The command carries the full list of profiles, not just the edited one.
    EXPECT_EQ(sent->profiles, h.state().policy.profiles);
    h.answerAll();

    screen.setProfilesEnabled(false);
    sent = h.pending<FilterCommand::SetProfiles>();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->profilesEnabled);
    // The strict mode set above is still there, so a later command is built on the earlier edit
    // and does not undo it.
    EXPECT_EQ(sent->profiles[1].killSwitch, KillSwitchMode::strict);
    h.answerAll();

    screen.setNewNetworkProfile("work");
    sent = h.pending<FilterCommand::SetProfiles>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->newNetworkProfile, "work");
}

TEST(ProfileEditor, EachRowSetsOneFieldAndMainSettingLeavesItAbsent) {
    NetworkProfile p;
    p.id = "work";
    p.name = "Work";
    // Gives the empty value in the kill switch row something to clear, and the checks after the
    // loop a set value to keep.
    p.killSwitch = KillSwitchMode::vpnOnly;
    struct Case {
        ProfileField field;
        const char* value;
        std::function<bool(const NetworkProfile&)> holds;
    };
    // The three DNS rows tell three states apart. Comparing an optional with false holds for a
    // stored false and not for an absent value, so "false" and "" cannot be mistaken for each
    // other.
    const Case cases[] = {
        {ProfileField::inbound, "blockAll",
         [](auto& q) { return q.inbound == InboundPolicy::blockAll; }},
        {ProfileField::allowLocalNetwork, "false", [](auto& q) { return !q.allowLocalNetwork; }},
        {ProfileField::killSwitch, "", [](auto& q) { return !q.killSwitch; }},
        {ProfileField::killSwitch, "off",
         [](auto& q) { return q.killSwitch == KillSwitchMode::off; }},
        {ProfileField::newAppMode, "ask", [](auto& q) { return q.newAppMode == NewAppMode::ask; }},
        {ProfileField::newAppMode, "", [](auto& q) { return !q.newAppMode; }},
        {ProfileField::dnsFiltering, "true", [](auto& q) { return q.dnsFiltering == true; }},
        {ProfileField::dnsFiltering, "false", [](auto& q) { return q.dnsFiltering == false; }},
        {ProfileField::dnsFiltering, "", [](auto& q) { return !q.dnsFiltering; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case starts again from `p`, so the edits do not add up.
        NetworkProfile edited = editProfile(p, c.field, c.value);
        EXPECT_TRUE(c.holds(edited));
        EXPECT_EQ(edited.id, "work");
        EXPECT_EQ(edited.name, "Work");
    }
    // The selected segment tapped again passes an equal profile.
    EXPECT_EQ(editProfile(p, ProfileField::killSwitch, "vpnOnly"), p);
    // An unknown value leaves the field as it was. It does not act like the empty one, which would
    // have cleared vpnOnly.
    EXPECT_EQ(editProfile(p, ProfileField::killSwitch, "nonsense"), p);

    const auto rows = profileEditorRows(p);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].title, "Incoming connections");
    EXPECT_EQ(rows[0].choices[1].title, "Local network only");
    // The selection is the same text `editProfile` accepts, so a choice can be handed back to it
    // as it is. An absent field gives "", the value that stands for the main setting.
    EXPECT_EQ(rows[2].selection, "vpnOnly");
    EXPECT_EQ(rows[2].choices[0].title, "Main setting");
    EXPECT_EQ(rows[3].selection, "");  // follows the main setting
    EXPECT_EQ(rows[4].choices[1].title, "On");
    EXPECT_EQ(localDevicesLabel(p), "Allow local devices on Work");
}

}  // namespace
}  // namespace velmora::protection
