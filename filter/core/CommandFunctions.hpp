#pragma once
// The pure parts of the app's commands: corrections of the settings, the clean-up of the DNS
// domain lists, the profile list with the built-in profiles, app permission rules and the
// texts of the replies.

#include <cstddef>
#include <string>
#include <vector>

#include "model/DNS.hpp"
#include "model/FirewallRule.hpp"
#include "model/NetworkProfile.hpp"
#include "model/Settings.hpp"

namespace velmora {

// The settings as sent, with the retention brought to 1, 7 or 30 days, the Lockdown stamp
// set when Lockdown is switched on (kept when it stays on, cleared when off) and an "ask"
// fallback turned into "allow".
FirewallSettings correctedSettings(FirewallSettings sent, const FirewallSettings& current,
                                   Date now);

// Lower-cased, trimmed, without trailing dots and one leading "*."; entries without a dot,
// with a space or a slash, and repeats of an earlier entry are dropped.
std::vector<DomainEntry> normalizedDomainEntries(const std::vector<DomainEntry>& entries);

// Only the ids of the known blocklists, in the given order (repeats stay).
std::vector<std::string> knownCategories(const std::vector<std::string>& categories);

// The list as given, with every built-in profile that it lacks appended.
std::vector<NetworkProfile> withBuiltInProfiles(std::vector<NetworkProfile> profiles);
// The profile a newly met network gets: never "home", and only one that the list holds.
std::string newNetworkProfileFor(const std::string& requested,
                                 const std::vector<NetworkProfile>& profiles);

// A rule that gives one app a permission for one direction and nothing narrower.
bool isAppPermissionRule(const FirewallRule& rule, const std::string& appKey,
                         RuleDirection direction);

std::string importMessage(std::size_t count);
std::string restoreMessage(std::size_t count);

}  // namespace velmora
