#pragma once
// The main window's nine screens, in the order of the sidebar and of the Ctrl+1 … Ctrl+9
// shortcuts.

#include <array>
#include <optional>
#include <string_view>

namespace velmora {

enum class AppSection { overview, connections, apps, rules, dns, networks, history, vpn, settings };

inline constexpr std::array<AppSection, 9> kAllAppSections{
    AppSection::overview, AppSection::connections, AppSection::apps,
    AppSection::rules,    AppSection::dns,         AppSection::networks,
    AppSection::history,  AppSection::vpn,         AppSection::settings};

// "overview", "connections", …: the case names.
std::string_view rawValue(AppSection section);
std::optional<AppSection> appSectionFromRaw(std::string_view raw);
// The section's position plus one, as one digit: "1" for overview … "9" for settings.
char keyEquivalent(AppSection section);
// The section that Ctrl with this digit opens; nothing for any other key.
std::optional<AppSection> appSectionForKey(char key);

}  // namespace velmora
