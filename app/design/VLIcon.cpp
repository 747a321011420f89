/*
 * Keeps one constant table that ties each icon to its case name and its asset name, and answers
 * lookups in both directions from it. Going from icon to text indexes the table by the
 * enumerator's number, while going from text to icon scans the rows and compares exactly. The list
 * of icons is built from the same rows at compile time, so a new icon needs an enumerator, a row
 * at the same position and a larger count.
 */
#include "app/design/VLIcon.hpp"

namespace velmora {
namespace {

struct IconRow {
    VLIcon icon;
    std::string_view caseName;
    std::string_view raw;
};

// Row order must equal the declaration order of the enum, since the lookups by icon use the
// enumerator as an index and never compare the icon field. A surplus row fails to compile, but a
// missing one leaves a zeroed last row with empty names.
constexpr std::array<IconRow, kIconCount> kIcons{{
    {VLIcon::overview, "overview", "home-shield"},
    {VLIcon::connections, "connections", "connections"},
    {VLIcon::apps, "apps", "apps-grid"},
    {VLIcon::rules, "rules", "rules-list"},
    {VLIcon::history, "history", "history-clock"},
    {VLIcon::vpn, "vpn", "vpn-tunnel"},
    {VLIcon::settings, "settings", "settings-sliders"},
    {VLIcon::search, "search", "search"},
    {VLIcon::check, "check", "check"},
    {VLIcon::alert, "alert", "alert"},
    {VLIcon::close, "close", "close"},
    {VLIcon::chevronRight, "chevronRight", "chevron-right"},
    {VLIcon::chevronDown, "chevronDown", "chevron-down"},
    {VLIcon::chevronLeft, "chevronLeft", "chevron-left"},
    {VLIcon::lock, "lock", "security-lock"},
    {VLIcon::power, "power", "power"},
    {VLIcon::outbound, "outbound", "arrow-up-right"},
    {VLIcon::inbound, "inbound", "arrow-down-left"},
    {VLIcon::pause, "pause", "pause"},
    {VLIcon::lan, "lan", "lan"},
    {VLIcon::globe, "globe", "locations-globe"},
    {VLIcon::shieldCheck, "shieldCheck", "shield-check-ip"},
    {VLIcon::orbShield, "orbShield", "orb-shield-lock"},
    {VLIcon::badgeOK, "badgeOK", "orb-badge-connected"},
    {VLIcon::badgeError, "badgeError", "orb-badge-error"},
    {VLIcon::badgeWarning, "badgeWarning", "orb-badge-warning"},
    {VLIcon::reconnect, "reconnect", "reconnect"},
    {VLIcon::plus, "plus", "plus"},
    {VLIcon::trash, "trash", "trash"},
    {VLIcon::importIcon, "importIcon", "import"},
    {VLIcon::exportIcon, "export", "export"},
    {VLIcon::eye, "eye", "eye"},
    {VLIcon::key, "key", "key-password"},
}};

constexpr std::array<VLIcon, kIconCount> makeAll() {
    std::array<VLIcon, kIconCount> out{};
    for (std::size_t i = 0; i < kIconCount; ++i) out[i] = kIcons[i].icon;
    return out;
}

}  // namespace

const std::array<VLIcon, kIconCount>& allIcons() {
    static constexpr auto kAll = makeAll();
    return kAll;
}

// The icon must be a declared enumerator, as the index isn't range checked.
std::string_view rawValue(VLIcon icon) {
    return kIcons[static_cast<std::size_t>(icon)].raw;
}

std::string_view caseName(VLIcon icon) {
    return kIcons[static_cast<std::size_t>(icon)].caseName;
}

std::optional<VLIcon> iconFromRaw(std::string_view raw) {
    for (const auto& row : kIcons)
        if (row.raw == raw) return row.icon;
    return std::nullopt;
}

// For example, "import" matches no case name and is then found as the asset name of importIcon,
// while "exportIcon" matches neither column and gives nothing.
std::optional<VLIcon> iconFromName(std::string_view name) {
    for (const auto& row : kIcons)
        if (row.caseName == name) return row.icon;
    return iconFromRaw(name);
}

}  // namespace velmora
