#pragma once
// The operating system's own network daemons that the firewall never gets in the way of: DNS,
// network configuration, the system's VPN machinery, time sync and captive-portal sign-in.

#include <array>
#include <optional>
#include <string_view>

namespace velmora {

struct EssentialServices {
    struct Entry {
        std::string_view signingID;  // compared exactly, letter case included
        std::string_view label;      // the subject of the engine's explanation
        // True: always allowed; false: only by the kill switch's captive-portal allowance.
        bool killSwitchSafe;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The platform's nine built-in entries, then the Linux daemons under the identifiers that
    // identity resolution gives packaged programs ("deb:" package ":" executable).
    static const std::array<Entry, 18> all;

    // The first entry with exactly this signing identifier; nothing for an absent one.
    static std::optional<Entry> entry(std::optional<std::string_view> signingID);
};

}  // namespace velmora
