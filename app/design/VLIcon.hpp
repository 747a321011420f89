#pragma once
// The app's line icons; each raw value names a single-colour image in the resources.
#include <array>
#include <optional>
#include <string_view>

namespace velmora {

// `exportIcon` stands for the "export" icon, as `export` is a keyword of the language.
enum class VLIcon {
    overview,
    connections,
    apps,
    rules,
    history,
    vpn,
    settings,
    search,
    check,
    alert,
    close,
    chevronRight,
    chevronDown,
    chevronLeft,
    lock,
    power,
    outbound,
    inbound,
    pause,
    lan,
    globe,
    shieldCheck,
    orbShield,
    badgeOK,
    badgeError,
    badgeWarning,
    reconnect,
    plus,
    trash,
    importIcon,
    exportIcon,
    eye,
    key,
};

inline constexpr std::size_t kIconCount = 33;

// All icons in declared order.
const std::array<VLIcon, kIconCount>& allIcons();
// The asset name, e.g. "home-shield" for `overview`.
std::string_view rawValue(VLIcon icon);
// The case name as screens write it, e.g. "overview", "export".
std::string_view caseName(VLIcon icon);
// Exact asset names only: a different case or an unknown name gives no icon.
std::optional<VLIcon> iconFromRaw(std::string_view raw);
// Case names first, then asset names; used where views name icons by text.
std::optional<VLIcon> iconFromName(std::string_view name);

}  // namespace velmora
