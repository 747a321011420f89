#pragma once
// The first-run flow's fixed texts, Linux wording applied.

#include <string>
#include <vector>

namespace velmora {

struct InstallStepRow {
    std::string mark;
    std::string title;
    std::string detail;
};

// The install page's three rows: the service, content filtering, VelmoraVPN.
std::vector<InstallStepRow> onboardingInstallSteps();

// By key: welcomeTitle, welcomeLead, chipLocal, chipClosed, chipVPN, getStarted, installTitle,
// installLead, notNow, modeTitle, modeLead, continue, notifyTitle, notifyLead, allowNotify.
std::string onboardingText(const std::string& key);

}  // namespace velmora
