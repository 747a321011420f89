/*
 * Supplies the fixed wording of the first-run flow: a table of install rows and a lookup from a
 * short key to its text. Both are built from literals, and the phrases tied to the platform pass
 * through linuxWording as the value is made. Neither reads the model, so callers can ask in
 * whatever order they like.
 */
#include "app/screens/history-settings/OnboardingTexts.hpp"

#include <map>

#include "model/PlatformWording.hpp"

namespace velmora {

// Builds the rows anew on each call and returns them by value. The last row has a check mark
// instead of a number because it asks nothing of the user.
std::vector<InstallStepRow> onboardingInstallSteps() {
    return {
        {"1", linuxWording("Allow the system extension"),
         linuxWording("Open System Settings \u203A General \u203A Login Items & Extensions "
                      "\u203A Network Extensions and turn on VelmoraVPN Firewall.")},
        {"2", "Allow content filtering",
         linuxWording("Choose Allow when macOS asks to let VelmoraVPN Firewall filter network "
                      "content.")},
        {"\u2713", "VelmoraVPN keeps working",
         "The firewall recognises VelmoraVPN by its signature and always lets it connect."},
    };
}

std::string onboardingText(const std::string& key) {
    // Built once, on the first call, so linuxWording runs a single time per wrapped entry.
    static const std::map<std::string, std::string> texts = {
        {"welcomeTitle", linuxWording("See where your Mac connects.")},
        {"welcomeLead",
         "VelmoraVPN Firewall shows every app's connections, in and out, and lets you decide "
         "which ones are allowed. It works on its own and with VelmoraVPN."},
        {"chipLocal", linuxWording("Stays on this Mac")},
        {"chipClosed", "Works with the window closed"},
        {"chipVPN", "VelmoraVPN always allowed"},
        {"getStarted", "Get started"},
        {"installTitle", "Install the firewall"},
        {"installLead",
         linuxWording("macOS will ask twice. Both are needed for the firewall to check "
                      "connections.")},
        {"notNow", "Not now"},
        {"modeTitle", "When an app connects for the first time"},
        {"modeLead", "You can change this any time in Settings."},
        {"continue", "Continue"},
        {"notifyTitle", "Stay in the loop"},
        {"notifyLead",
         "Get a notification when a new app connects or when the kill switch starts holding "
         "your traffic. Nothing else."},
        {"allowNotify", "Allow notifications"},
    };
    // An unknown key gives an empty string and adds nothing to the table.
    auto found = texts.find(key);
    return found == texts.end() ? std::string() : found->second;
}

}  // namespace velmora
