#include "app/core/AppSection.hpp"

namespace velmora {

namespace {
constexpr std::array<std::string_view, 9> kNames{"overview", "connections", "apps",
                                                 "rules",    "dns",         "networks",
                                                 "history",  "vpn",         "settings"};
}

std::string_view caseName(AppSection section) { return kNames[static_cast<std::size_t>(section)]; }

std::optional<AppSection> appSectionFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return kAllAppSections[i];
    }
    return std::nullopt;
}

char keyEquivalent(AppSection section) { return static_cast<char>('1' + static_cast<int>(section)); }

}  // namespace velmora
