/*
 * Converts a section to and from its text name and its digit key; both name lookup and digits rest
 * on kAllAppSections, so its order decides the shortcuts.
 */
#include "app/core/AppSection.hpp"

namespace velmora {

std::string_view rawValue(AppSection section) {
    switch (section) {
        case AppSection::overview: return "overview";
        case AppSection::connections: return "connections";
        case AppSection::apps: return "apps";
        case AppSection::rules: return "rules";
        case AppSection::dns: return "dns";
        case AppSection::networks: return "networks";
        case AppSection::history: return "history";
        case AppSection::vpn: return "vpn";
        case AppSection::settings: return "settings";
    }
    // Reached only by a value outside the enum.
    return "overview";
}

// Exact, case-sensitive match; unknown text gives nothing.
std::optional<AppSection> appSectionFromRaw(std::string_view raw) {
    for (AppSection section : kAllAppSections) {
        if (rawValue(section) == raw) return section;
    }
    return std::nullopt;
}

char keyEquivalent(AppSection section) {
    for (std::size_t i = 0; i < kAllAppSections.size(); ++i) {
        if (kAllAppSections[i] == section) return static_cast<char>('1' + i);
    }
    return '1';
}

// The range check keeps the index within the nine entries: '3' gives index 2, apps.
std::optional<AppSection> appSectionForKey(char key) {
    if (key < '1' || key > '9') return std::nullopt;
    return kAllAppSections[static_cast<std::size_t>(key - '1')];
}

}  // namespace velmora
