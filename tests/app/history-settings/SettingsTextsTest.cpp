// The settings screen's texts and option tables, as the user reads them on Linux.
#include <gtest/gtest.h>

#include "app/screens/history-settings/SettingsTexts.hpp"

namespace velmora {
namespace {

// Returns every marked value, not just the first, so a table that marks none or marks two is told
// apart from one with a single selection.
std::vector<std::string> selected(const std::vector<SettingsOption>& options) {
    std::vector<std::string> out;
    for (const auto& o : options)
        if (o.selected) out.push_back(o.value);
    return out;
}

using Values = std::vector<std::string>;

// Checks one value per table that is offered, and for the fallback and the retention also one that
// is not. A stored value outside the table must leave all options unmarked and not fall back to a
// neighbour.
TEST(SettingsTexts, OptionTablesSelectOnlyWhatTheyOffer) {
    EXPECT_EQ(selected(newAppModeOptions(NewAppMode::ask)), Values{"ask"});
    EXPECT_EQ(newAppModeOptions(NewAppMode::ask)[0].title, "Allow and tell me (recommended)");
    EXPECT_EQ(newAppModeOptions(NewAppMode::ask)[2].detail,
              "Strict. Anything you haven't allowed is blocked. Can stop apps working until you "
              "allow them.");
    EXPECT_EQ(selected(promptFallbackOptions(RuleAction::block)), Values{"block"});
    // Asking cannot be its own fallback, so the table has no option for it and none is marked.
    EXPECT_EQ(selected(promptFallbackOptions(RuleAction::ask)), Values{});
    EXPECT_EQ(selected(historyRetentionOptions(30)), Values{"30"});
    // 14 days is not among the choices and is not rounded to a nearby one such as 30.
    EXPECT_EQ(selected(historyRetentionOptions(14)), Values{});
    EXPECT_EQ(historyRetentionOptions(1)[0].title, "24 hours");
    EXPECT_EQ(selected(accentOptions("snow")), Values{"snow"});
    EXPECT_EQ(selected(popoverStyleOptions("follow")), Values{"follow"});
    // The titles do not depend on the selection, so an unknown value still gives the full table.
    EXPECT_EQ(popoverStyleOptions("x")[0].title, "Follow app");
    EXPECT_EQ(styleOptions("signal")[1].detail, "Every detail, live");
}

// Compares whole rows, including the tone. Only the filter row carries one: secure when connected
// with a version, warning when not connected. The other rows leave it unset.
TEST(SettingsTexts, AboutRows) {
    struct Case {
        AboutFacts facts;
        std::vector<AboutRow> rows;
    };
    const Case cases[] = {
        {{"1.2", "42", "1.0", true, 3, 400, FirewallState::active},
         {{"App", "1.2 (42)", std::nullopt},
          {"Filter", "1.0", Tone::secure},
          {"Rules", "3", std::nullopt},
          {"Apps seen", "400", std::nullopt},
          {"Status", "Protected", std::nullopt}}},
        {{"", "", std::nullopt, false, 0, 0, FirewallState::notRunning},
         {{"App", "1.0 (1)", std::nullopt},
          {"Filter", "Not connected", Tone::warning},
          {"Rules", "0", std::nullopt},
          {"Apps seen", "0", std::nullopt},
          {"Status", "Not running", std::nullopt}}},
    };
    for (const Case& c : cases) EXPECT_EQ(aboutRows(c.facts), c.rows);
    // The states the table above does not reach. The facts are otherwise default-built, so the
    // label in row 4 has to come from the state alone.
    const std::pair<FirewallState, std::string> labels[] = {
        {FirewallState::attention, "Needs attention"}, {FirewallState::lockdown, "Lockdown on"},
        {FirewallState::paused, "Rules paused"},       {FirewallState::off, "Firewall off"}};
    for (const auto& [state, label] : labels) {
        AboutFacts facts;
        facts.state = state;
        EXPECT_EQ(aboutRows(facts)[4].value, label);
    }
}

// Fixes the row order as well as the texts, since callers such as the recovery tests pick rows by
// index. The labels ending in an ellipsis belong to the actions that ask first; pausing and
// reinstalling act at once and have none.
TEST(SettingsTexts, RecoveryRowsAndTheirLabels) {
    const auto rows = recoveryRows(false, false);
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Restore connectivity", "Restore\u2026"},
        {"Pause app rules", "Pause 5 min"},
        {"Turn the firewall off", "Turn off\u2026"},
        {"Reinstall the filter", "Reinstall"},
        {"Remove from this computer", "Remove\u2026"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].title, expected[i].first);
        EXPECT_EQ(rows[i].buttonLabel, expected[i].second);
        // The restore row is the one primary button; the other four must not be.
        EXPECT_EQ(rows[i].primary, i == 0);
    }
    EXPECT_EQ(rows[2].detail,
              "Stops filtering completely. Also possible by stopping the velmora-filter service.");
    EXPECT_EQ(rows[4].detail, "Uninstalls the filter and its service.");
    // Both flags are set together, and each changes its own row: the pause becomes "Resume now"
    // and the switch "Turn on". The latter loses its ellipsis because turning on asks nothing.
    EXPECT_EQ(recoveryRows(true, true)[1].buttonLabel, "Resume now");
    EXPECT_EQ(recoveryRows(true, true)[2].buttonLabel, "Turn on");
}

// Turning off and removing are marked destructive. Blocking new apps and restoring connectivity
// are not, although both ask for confirmation.
TEST(SettingsTexts, ConfirmationsAndLinuxWording) {
    struct Case {
        SettingsConfirmation which;
        std::string title;
        std::string action;
        bool destructive;
    };
    const Case cases[] = {
        {SettingsConfirmation::blockNewApps, "Block new apps until you allow them?",
         "Block new apps", false},
        {SettingsConfirmation::restore, "Restore connectivity?", "Restore connectivity", false},
        {SettingsConfirmation::turnOff, "Turn the firewall off?", "Turn off", true},
        {SettingsConfirmation::uninstall, "Remove the firewall from this computer?", "Remove",
         true},
    };
    for (const Case& c : cases) {
        const auto texts = confirmationTexts(c.which);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.action, c.action);
        EXPECT_EQ(texts.destructive, c.destructive);
        // The message only has to exist here; the wording is pinned separately, for the uninstall
        // question.
        EXPECT_FALSE(texts.message.empty());
    }
    EXPECT_EQ(confirmationTexts(SettingsConfirmation::uninstall).message,
              "This removes the filter and its service. Rules and history stay in the service's "
              "data folder.");
    // The keys are fixed identifiers and need not match the wording: trustApple gives a text about
    // Debian on Linux.
    const std::pair<std::string, std::string> texts[] = {
        {"trustApple", "Trust Debian software"},
        {"trustAppleDetail",
         "Apps and services that are part of Debian are allowed unless you've made a rule for "
         "them."},
        {"inferHostnamesDetail",
         "When the system gives only an address, show a host name seen for that address "
         "earlier, marked \u201Cseen as\u201D."},
        {"allowNotifications", "Allow notifications"},
        {"deleteHistory", "Delete history now\u2026"},
        {"fallbackDetail", "After 60 seconds, or when this app isn't running."},
    };
    // The key is added to the failure output, since two differing texts alone would not say which
    // entry is wrong.
    for (const auto& [key, text] : texts) EXPECT_EQ(settingsText(key), text) << key;
    // A prefix check. With a start position of 0, rfind can match only at the beginning, so it
    // returns 0 for a match and npos otherwise. The rest of the text is left free to change.
    EXPECT_EQ(settingsText("privacyText").rfind("Rules and connection history stay on this "
                                                "computer and are never sent anywhere.",
                                                0),
              0u);
    EXPECT_EQ(settingsText("no such key"), "");
}

}  // namespace
}  // namespace velmora
