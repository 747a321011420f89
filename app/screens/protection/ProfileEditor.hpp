#pragma once
// The profile editor's rows: each field a network profile can set, its choices left to right,
// and the profile with one field changed. The editor keeps nothing; every pick hands the whole
// updated profile to its owner. A choice's value is the field's JSON case name, "true" or
// "false" for DNS filtering, and "" for "Main setting" (the override left absent).

#include <optional>
#include <string>
#include <vector>

#include "app/screens/protection/NetworksTexts.hpp"
#include "model/NetworkProfile.hpp"

namespace velmora::protection {

enum class ProfileField { inbound, allowLocalNetwork, killSwitch, newAppMode, dnsFiltering };

struct ProfileEditorRow {
    ProfileField field;
    std::string title;            // "Incoming connections"
    std::vector<Choice> choices;  // empty for the local-devices switch
    std::string selection;        // the value shown
};
std::vector<ProfileEditorRow> profileEditorRows(const NetworkProfile& profile);
// "Allow local devices on " and the name as stored.
std::string localDevicesLabel(const NetworkProfile& profile);
// The profile with the one field set to the chosen value; a value the field cannot take leaves
// the profile unchanged.
NetworkProfile editProfile(NetworkProfile profile, ProfileField field, const std::string& value);

}  // namespace velmora::protection
