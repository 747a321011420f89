#pragma once
// The main window's screens, in the order of the sidebar, the Go menu and the Ctrl+1 … Ctrl+9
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

// The case name, which is also the stored and QML-facing value.
std::string_view caseName(AppSection section);
std::optional<AppSection> appSectionFromName(std::string_view name);
// The section's position plus one, as a digit: "1" … "9".
char keyEquivalent(AppSection section);

}  // namespace velmora
