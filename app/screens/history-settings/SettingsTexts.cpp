/*
 * Turns settings values and app facts into the plain rows and texts that the settings screen
 * shows. The option tables share one helper that marks the entry equal to the current raw value,
 * so the strings in them must match what is stored or what toString gives. The recovery and
 * confirmation texts describe actions that SettingsPresenter runs, and must be kept in step with
 * it. Phrases tied to the platform go through linuxWording; the remaining card texts come from a
 * keyed table built on first use.
 */
#include "app/screens/history-settings/SettingsTexts.hpp"

#include <map>

#include "model/PlatformWording.hpp"
#include "model/Reflection.hpp"

namespace velmora {
namespace {

// Adjacent literals join before the call, so linuxWording sees the whole sentence even where the
// source splits a phrase over two lines.
std::string w(std::string_view text) { return linuxWording(text); }

// Takes the table by value, so it can be marked and handed back. The comparison is exact,
// including case, and sets the flag on each option, so a value outside the table leaves none
// selected.
std::vector<SettingsOption> pick(std::vector<SettingsOption> options, const std::string& value) {
    for (auto& option : options) option.selected = option.value == value;
    return options;
}

}  // namespace

// The first string of each entry must be exactly what toString gives for that mode; if the two
// drift apart, the current mode shows as unselected.
std::vector<SettingsOption> newAppModeOptions(NewAppMode current) {
    return pick(
        {
            {"allowAndNotify", "Allow and tell me (recommended)",
             "New apps connect. You get a notification and can block them in one click."},
            {"ask", "Ask me",
             "The first connection waits while you decide. Recommended once you know your "
             "apps."},
            {"block", "Block until I allow",
             "Strict. Anything you haven't allowed is blocked. Can stop apps working until you "
             "allow them."},
        },
        std::string(toString(current)));
}

// Matched through toString too, so "allow" and "block" must stay its spellings of those actions.
std::vector<SettingsOption> promptFallbackOptions(RuleAction current) {
    return pick({{"allow", "Allow", ""}, {"block", "Block", ""}}, std::string(toString(current)));
}

// The number is compared as decimal text: 7 becomes "7" and selects the second option, while 14
// matches nothing and the setting itself stays untouched.
std::vector<SettingsOption> historyRetentionOptions(std::int64_t days) {
    return pick({{"1", "24 hours", ""}, {"7", "7 days", ""}, {"30", "30 days", ""}},
                std::to_string(days));
}

// "frost" must stay in this table, since SettingsPresenter::accent() falls back to it when nothing
// is stored.
std::vector<SettingsOption> accentOptions(const std::string& current) {
    return pick({{"frost", "Frost", ""}, {"teal", "Teal", ""}, {"snow", "Snow", ""}}, current);
}

// "follow" is the fallback of SettingsPresenter::popoverStyle(), so with no stored value the first
// option is selected.
std::vector<SettingsOption> popoverStyleOptions(const std::string& current) {
    return pick({{"follow", "Follow app", ""}, {"glass", "Glass", ""}, {"signal", "Signal", ""}},
                current);
}

std::vector<SettingsOption> styleOptions(const std::string& current) {
    return pick({{"glass", "Glass", "Calm, one look"}, {"signal", "Signal", "Every detail, live"}},
                current);
}

// The empty version and build are replaced separately: both empty read "1.0 (1)", and "2.3" with
// an empty build reads "2.3 (1)".
std::vector<AboutRow> aboutRows(const AboutFacts& facts) {
    const std::string version = facts.appVersion.empty() ? "1.0" : facts.appVersion;
    const std::string build = facts.appBuild.empty() ? "1" : facts.appBuild;
    // The Filter row takes its text and its tone from separate facts. A known extension version is
    // still shown when connected is false, then with the warning tone; the other rows carry no
    // tone.
    return {
        {"App", version + " (" + build + ")", std::nullopt},
        {"Filter", facts.extensionVersion.value_or("Not connected"),
         facts.connected ? Tone::secure : Tone::warning},
        {"Rules", std::to_string(facts.ruleCount), std::nullopt},
        {"Apps seen", std::to_string(facts.appCount), std::nullopt},
        {"Status", std::string(accessibilityText(facts.state)), std::nullopt},
    };
}

// The flags change button labels only, while ids, texts and order stay fixed. With paused true and
// filterOff false, the second button reads "Resume now" and the third "Turn off…". An ellipsis
// marks a button whose action SettingsPresenter confirms first; the others act at once, so keep
// the label and that behaviour together.
std::vector<RecoveryRow> recoveryRows(bool paused, bool filterOff) {
    return {
        {"restore", "Restore connectivity",
         "Turns off the kill switch, Lockdown, DNS filtering and every Block or Ask rule.",
         "Restore\u2026", true},
        {"pause", "Pause app rules",
         "Allow everything for 5 minutes while you troubleshoot. The kill switch still applies.",
         paused ? "Resume now" : "Pause 5 min", false},
        {"turnOff", "Turn the firewall off",
         w("Stops filtering completely. Also possible in System Settings \u203A Network \u203A "
           "Filters."),
         filterOff ? "Turn on" : "Turn off\u2026", false},
        {"reinstall", "Reinstall the filter", "Use if the filter isn't answering after an update.",
         "Reinstall", false},
        {"remove", w("Remove from this Mac"), w("Uninstalls the filter and its system extension."),
         "Remove\u2026", false},
    };
}

// There is no default case, so a compiler that checks enum switches can warn when a new
// confirmation has no texts. The last field marks the action as destructive, which holds for
// turning off and uninstalling but not for blocking new apps or restoring.
ConfirmationTexts confirmationTexts(SettingsConfirmation which) {
    switch (which) {
        case SettingsConfirmation::blockNewApps:
            return {"Block new apps until you allow them?",
                    "Anything without an Allow rule will lose network access, including updaters "
                    "and helpers you may not notice. If something stops working, use Restore "
                    "connectivity below.",
                    "Block new apps", false};
        case SettingsConfirmation::restore:
            return {"Restore connectivity?",
                    "Turns off the kill switch, Lockdown and DNS filtering, and switches off "
                    "(without deleting) every Block and Ask rule. Use this if you've blocked "
                    "something essential.",
                    "Restore connectivity", false};
        case SettingsConfirmation::turnOff:
            return {"Turn the firewall off?",
                    "Nothing will be filtered and the kill switch won't work until you turn it "
                    "back on. Your rules are kept.",
                    "Turn off", true};
        case SettingsConfirmation::uninstall:
            return {w("Remove the firewall from this Mac?"),
                    w("This removes the filter and its system extension. Rules and history "
                      "inside the extension are deleted with it."),
                    "Remove", true};
    }
    // Reached only by a value outside the enumeration; it gives empty texts and a false
    // destructive flag.
    return {};
}

// All cards share one set of keys, so each key must be unique across the whole table. A longer
// explanation usually sits under its title's key with "Detail" added, as with notifyBlocked and
// notifyBlockedDetail.
std::string settingsText(const std::string& key) {
    // Built on the first call and kept for later ones. The loginRefused text ends in a space
    // because setLaunchAtLogin() appends the reason directly to it.
    static const std::map<std::string, std::string> texts = {
        {"title", "Settings"},
        {"newApps", "New apps"},
        {"newAppsIntro", "What happens the first time an app without a rule uses the network."},
        {"trustApple", w("Trust Apple software")},
        {"trustAppleDetail",
         w("Apps and services signed by Apple are allowed unless you've made a rule for them.")},
        {"fallbackTitle", "If you don't answer a prompt"},
        {"fallbackDetail", "After 60 seconds, or when this app isn't running."},
        {"inferHostnames", "Name connections from earlier lookups"},
        {"inferHostnamesDetail",
         w("When macOS gives only an address, show a host name seen for that address earlier, "
           "marked \u201Cseen as\u201D.")},
        {"notifications", "Notifications"},
        {"notifyNewApps", "New apps"},
        {"notifyNewAppsDetail", "When an app connects for the first time."},
        {"notifyKillSwitch", "Kill switch"},
        {"notifyKillSwitchDetail",
         "When the kill switch starts holding traffic because VelmoraVPN dropped."},
        {"notifyBlocked", "Blocked by your rules"},
        {"notifyBlockedDetail", "At most once every 10 minutes per app."},
        {"allowNotifications", w("Allow notifications in macOS\u2026")},
        {"privacy", "Privacy"},
        {"privacyText",
         w("Rules and connection history stay on this Mac and are never sent anywhere. With DNS "
           "filtering on, the app downloads blocklists from VelmoraVPN, and your lookups go to "
           "your usual DNS server.")},
        {"keepHistory", "Keep history for"},
        {"deleteHistory", "Delete history now\u2026"},
        {"appearance", "Appearance"},
        {"accent", "Accent"},
        {"popover", "Menu bar popover"},
        {"general", "General"},
        {"openAtLogin", "Open at login"},
        {"openAtLoginDetail",
         "Needed for prompts and notifications. Filtering runs whether or not the app is open."},
        {"recovery", "Recovery"},
        {"recoveryIntro",
         "If a rule or the kill switch has cut you off, these get you back online. None of them "
         "delete your rules."},
        {"about", "About"},
        {"acknowledgements", "Acknowledgements"},
        {"credits",
         "The DNS blocklists are built by VelmoraVPN from two published open-source blocklist "
         "sources: the Hagezi DNS Blocklists (GPL-3.0) and the Steven Black hosts file (MIT). The "
         "lists are data the app downloads; their licences and credits are published with them."},
        {"creditsLink", "Blocklist licences and credits"},
        {"loginRefused", w("macOS didn't allow that: ")},
    };
    // A misspelt key yields an empty string, so the mistake shows as a blank label and not as an
    // error. Callers get a copy and cannot alter the table.
    auto found = texts.find(key);
    return found == texts.end() ? std::string() : found->second;
}

}  // namespace velmora
