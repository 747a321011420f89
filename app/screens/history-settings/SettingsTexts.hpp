#pragma once
// Every text and option table of the settings screen and its recovery card, with the Linux
// wording applied: plain values the screen lays out as they come.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ExtensionStatus.hpp"
#include "app/design/FirewallState.hpp"
#include "app/design/Tone.hpp"
#include "model/Settings.hpp"

namespace velmora {

// One choice of a segmented control or a row of radio marks.
struct SettingsOption {
    std::string value;  // the stored or sent raw value
    std::string title;
    std::string detail;  // empty where the control shows none
    bool selected = false;
    friend bool operator==(const SettingsOption&, const SettingsOption&) = default;
};

// The three new-app modes in order, the one equal to `current` selected.
std::vector<SettingsOption> newAppModeOptions(NewAppMode current);
// "Allow" and "Block"; a fallback of ask selects neither.
std::vector<SettingsOption> promptFallbackOptions(RuleAction current);
// 24 hours, 7 days, 30 days; any other number of days selects none.
std::vector<SettingsOption> historyRetentionOptions(std::int64_t days);
// Frost, Teal, Snow by their raw values.
std::vector<SettingsOption> accentOptions(const std::string& current);
// Follow app, Glass, Signal.
std::vector<SettingsOption> popoverStyleOptions(const std::string& current);
// Glass ("Calm, one look") and Signal ("Every detail, live").
std::vector<SettingsOption> styleOptions(const std::string& current);

struct AboutRow {
    std::string label;
    std::string value;
    std::optional<Tone> tone;
    friend bool operator==(const AboutRow&, const AboutRow&) = default;
};

struct AboutFacts {
    std::string appVersion;  // empty: "1.0"
    std::string appBuild;    // empty: "1"
    std::optional<std::string> extensionVersion;
    bool connected = false;
    std::size_t ruleCount = 0;
    std::size_t appCount = 0;
    FirewallState state = FirewallState::active;
};

// App, Filter, Rules, Apps seen, Status.
std::vector<AboutRow> aboutRows(const AboutFacts& facts);

struct RecoveryRow {
    std::string id;  // restore, pause, turnOff, reinstall, remove
    std::string title;
    std::string detail;
    std::string buttonLabel;
    bool primary = false;
    friend bool operator==(const RecoveryRow&, const RecoveryRow&) = default;
};

// The five rows in order; `paused` and `filterOff` choose the second and third labels.
std::vector<RecoveryRow> recoveryRows(bool paused, bool filterOff);

struct ConfirmationTexts {
    std::string title;
    std::string message;
    std::string action;
    bool destructive = false;
};

enum class SettingsConfirmation { blockNewApps, restore, turnOff, uninstall };
ConfirmationTexts confirmationTexts(SettingsConfirmation which);

// The fixed texts of the cards, by a short key (see the .cpp for the list), Linux wording
// applied.
std::string settingsText(const std::string& key);

}  // namespace velmora
