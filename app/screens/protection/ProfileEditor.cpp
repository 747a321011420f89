/*
 * Translates a network profile into editor rows of plain strings, and a picked string back into a
 * changed profile. profileEditorRows and editProfile must agree on those strings: a value offered
 * by the first has to be understood by the second. Overrides are optionals, where the empty string
 * stands for an absent one in both directions.
 */
#include "app/screens/protection/ProfileEditor.hpp"

#include "model/Reflection.hpp"

namespace velmora::protection {

namespace {

template <class E>
std::string optionalName(const std::optional<E>& value) {
    return value ? std::string(toString(*value)) : std::string();
}

template <class E>
void setOptional(std::optional<E>& field, const std::string& value) {
    // Three outcomes: an empty value clears the override, a known name sets it, and an unknown
    // name leaves the field as it was.
    if (value.empty()) {
        field.reset();
    } else if (auto parsed = fromString<E>(value)) {
        field = *parsed;
    }
}

}  // namespace

std::vector<ProfileEditorRow> profileEditorRows(const NetworkProfile& profile) {
    std::vector<Choice> inbound;
    // Built from the enum's cases, so a new inbound policy shows up here without an edit, unlike
    // the written-out lists below.
    for (InboundPolicy policy : allCases<InboundPolicy>()) {
        inbound.push_back({std::string(toString(policy)), std::string(label(policy))});
    }
    // The outer test asks whether an override exists, the inner one what it says: an override of
    // false gives "false", none gives "".
    const std::string dns = profile.dnsFiltering ? (*profile.dnsFiltering ? "true" : "false") : "";
    return {
        {ProfileField::inbound, "Incoming connections", inbound,
         std::string(toString(profile.inbound))},
        {ProfileField::allowLocalNetwork,
         "Local devices",
         {},
         profile.allowLocalNetwork ? "true" : "false"},
        {ProfileField::killSwitch,
         "Kill switch",
         {{"", "Main setting"}, {"off", "Off"}, {"vpnOnly", "VPN only"}, {"strict", "Strict"}},
         optionalName(profile.killSwitch)},
        {ProfileField::newAppMode,
         "New apps",
         {{"", "Main setting"}, {"allowAndNotify", "Allow"}, {"ask", "Ask"}, {"block", "Block"}},
         optionalName(profile.newAppMode)},
        {ProfileField::dnsFiltering,
         "DNS filtering",
         {{"", "Main setting"}, {"true", "On"}, {"false", "Off"}},
         dns},
    };
}

std::string localDevicesLabel(const NetworkProfile& profile) {
    return "Allow local devices on " + profile.name;
}

// Works on its own copy, so the caller's profile stays as it was.
NetworkProfile editProfile(NetworkProfile profile, ProfileField field, const std::string& value) {
    switch (field) {
        case ProfileField::inbound:
            if (auto parsed = fromString<InboundPolicy>(value)) profile.inbound = *parsed;
            break;
        case ProfileField::allowLocalNetwork:
            // An empty string is ignored here, whereas for DNS filtering it clears the override.
            if (value == "true" || value == "false") profile.allowLocalNetwork = value == "true";
            break;
        case ProfileField::killSwitch:
            setOptional(profile.killSwitch, value);
            break;
        case ProfileField::newAppMode:
            setOptional(profile.newAppMode, value);
            break;
        case ProfileField::dnsFiltering:
            if (value.empty()) {
                profile.dnsFiltering.reset();
            } else if (value == "true" || value == "false") {
                profile.dnsFiltering = value == "true";
            }
            break;
    }
    return profile;
}

}  // namespace velmora::protection
