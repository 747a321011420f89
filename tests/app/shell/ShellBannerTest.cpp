/*
 * Checks which banner the main window shows when several conditions may hold at once. Each input
 * starts from a healthy, onboarded firewall and changes just what its case is about, so a result
 * can be traced to that change. A table covers the order of precedence, with titles, actions and
 * button labels. A second test covers what is passed through from the input: messages, the tone of
 * a failure and the key of a changed app.
 */
#include <gtest/gtest.h>

#include "app/shell/ShellBanner.hpp"

namespace velmora {
namespace {

using Kind = ExtensionStatus::Kind;
// A fixed present, so that pauses are set relative to it and the results do not depend on when the
// tests run.
constexpr Date kNow{1'800'000'000};

AppProfile app(std::string key, std::string name) {
    AppProfile p;
    p.identity.key = std::move(key);
    p.identity.displayName = std::move(name);
    return p;
}

// The baseline that must give no banner by itself. If it did, the cases built on it would no
// longer show the effect of their own change.
ShellBannerInput running() {
    ShellBannerInput in;
    in.extStatus = ExtensionStatus::of(Kind::running);
    in.onboarded = true;
    in.now = kNow;
    return in;
}

// When title is empty the loop stops after checking that there is no banner, so action and
// actionLabel are not compared and can keep their defaults.
struct BannerCase {
    const char* name;
    ShellBannerInput input;
    std::optional<std::string> title;  // nothing: no banner
    ShellBannerAction action = ShellBannerAction::none;
    std::string actionLabel = {};
};

std::vector<BannerCase> cases() {
    std::vector<BannerCase> all;
    // Each call changes a fresh copy of the baseline, so nothing carries over from one case to the
    // next. The parameter is auto because every lambda passed in has a type of its own.
    auto with = [](auto change) {
        auto in = running();
        change(in);
        return in;
    };
    all.push_back({"nothing to report", running(), std::nullopt});
    all.push_back({"installing shows nothing",
                   with([](auto& in) { in.extStatus = ExtensionStatus::of(Kind::installing); }),
                   std::nullopt});
    all.push_back({"not installed after onboarding",
                   with([](auto& in) { in.extStatus = ExtensionStatus::of(Kind::notInstalled); }),
                   "The firewall isn't installed", ShellBannerAction::activate, "Install"});
    // Before onboarding a missing firewall is not reported, and the selection goes on to the later
    // conditions. Lockdown is turned on here to give it something to find; otherwise an empty
    // result could not tell falling through from stopping early.
    all.push_back({"not installed before onboarding: the state decides",
                   with([](auto& in) {
                       in.extStatus = ExtensionStatus::of(Kind::notInstalled);
                       in.onboarded = false;
                       in.lockdown = true;
                   }),
                   "Lockdown is on", ShellBannerAction::turnOffLockdown, "Turn off Lockdown"});
    // Two conditions hold together in this case, which pins their order: with the filter disabled,
    // the offer is to turn it on, not to turn off Lockdown.
    all.push_back({"switched off wins over Lockdown",
                   with([](auto& in) {
                       in.extStatus = ExtensionStatus::of(Kind::filterDisabled);
                       in.lockdown = true;
                   }),
                   "The firewall is switched off", ShellBannerAction::activate, "Turn on"});
    all.push_back({"unreachable leads to recovery",
                   with([](auto& in) { in.extStatus = ExtensionStatus::of(Kind::unreachable); }),
                   "The filter isn't answering", ShellBannerAction::openRecovery, "Recovery"});
    all.push_back({"needs approval asks again",
                   with([](auto& in) { in.extStatus = ExtensionStatus::of(Kind::needsApproval); }),
                   "Allow the firewall in the system's authentication dialog",
                   ShellBannerAction::openSystemSettings, "Ask again"});
    all.push_back({"Lockdown wins over the kill switch",
                   with([](auto& in) {
                       in.lockdown = true;
                       in.killSwitchHolding = true;
                   }),
                   "Lockdown is on", ShellBannerAction::turnOffLockdown, "Turn off Lockdown"});
    // The title and action are the same with or without the client; vpnAppFound changes just the
    // label, from Get to Open.
    all.push_back({"kill switch without the VPN client",
                   with([](auto& in) { in.killSwitchHolding = true; }),
                   "Kill switch is holding your traffic", ShellBannerAction::openVPNApp,
                   "Get VelmoraVPN"});
    all.push_back({"kill switch with the VPN client",
                   with([](auto& in) {
                       in.killSwitchHolding = true;
                       in.vpnAppFound = true;
                   }),
                   "Kill switch is holding your traffic", ShellBannerAction::openVPNApp,
                   "Open VelmoraVPN"});
    all.push_back({"paused until later",
                   with([](auto& in) { in.rulesPausedUntil = kNow + 60; }), "App rules are paused",
                   ShellBannerAction::resumeAppRules, "Resume now"});
    // An end time left over from an earlier pause is not enough: it is compared with now, and here
    // it passed one second ago.
    all.push_back({"a pause that has ended shows nothing",
                   with([](auto& in) { in.rulesPausedUntil = kNow - 1; }), std::nullopt});
    // The first entry of changedApps names the banner, so Browser is expected and not Mail. The
    // order of that list is the caller's responsibility.
    all.push_back({"the most recently seen changed app",
                   with([](auto& in) {
                       in.changedApps = {app("b", "Browser"), app("m", "Mail")};
                   }),
                   "Browser has changed", ShellBannerAction::reviewApp, "Review"});
    // No action or label is given, so the defaults are compared: this banner informs and has no
    // button.
    all.push_back({"recovered rules",
                   with([](auto& in) {
                       in.health = ProviderHealth::recoveredFromBackup;
                       in.attentionMessages = {
                           "Your rules file was damaged; the last good copy was restored."};
                   }),
                   "Your rules were recovered"});
    return all;
}

TEST(ShellBanner, FirstMatchWins) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        auto choice = selectShellBanner(c.input);
        // Both must agree on whether there is a banner before either optional is read. Being an
        // ASSERT, a mismatch ends the test, and the cases after it do not run.
        ASSERT_EQ(choice.has_value(), c.title.has_value());
        if (!choice) continue;
        EXPECT_EQ(choice->title, *c.title);
        EXPECT_EQ(choice->action, c.action);
        EXPECT_EQ(choice->actionLabel, c.actionLabel);
    }
}

TEST(ShellBanner, CarriesTheMessagesItIsGiven) {
    auto in = running();
    in.extStatus = ExtensionStatus::failed("Restart your computer to finish installing the firewall.");
    auto failed = selectShellBanner(in);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title, "The firewall couldn't start");
    EXPECT_EQ(failed->message, "Restart your computer to finish installing the firewall.");
    EXPECT_EQ(failed->tone, Tone::danger);
    EXPECT_EQ(failed->actionLabel, "Try again");

    in = running();
    in.rulesPausedUntil = kNow + 300;
    // The headline is expected back word for word. The time in it is plain text to the banner and
    // is not worked out from rulesPausedUntil.
    in.statusHeadline = "App rules are paused until 10:05. The kill switch still applies.";
    EXPECT_EQ(selectShellBanner(in)->message, in.statusHeadline);

    in = running();
    // The title shows the display name, while appKey carries the identity key, which tells the
    // review action which app is meant.
    in.changedApps = {app("com.example.browser", "Browser")};
    EXPECT_EQ(selectShellBanner(in)->appKey, "com.example.browser");

    // The recovered banner shows the last attention message, and no button.
    in = running();
    in.health = ProviderHealth::recoveredToDefaults;
    // Two messages, so that taking the last can be told from taking the first.
    in.attentionMessages = {"Your rules couldn't be read, so safe defaults are in use.",
                            "2 new apps blocked until you allow them."};
    auto recovered = selectShellBanner(in);
    EXPECT_EQ(recovered->message, "2 new apps blocked until you allow them.");
    EXPECT_TRUE(recovered->actionLabel.empty());
    // Without messages the recovered banner still appears, with an empty text, so reading the last
    // one must allow for an empty list.
    in.attentionMessages.clear();
    EXPECT_EQ(selectShellBanner(in)->message, "");
}

}  // namespace
}  // namespace velmora
