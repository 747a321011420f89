#pragma once
// The two hints the app passes to the filtering service: the VPN client's announced state and
// the physical network the computer is on. The service treats both as evidence only.

#include <optional>
#include <string>
#include <string_view>

#include "filter/identity/PhysicalNetwork.hpp"
#include "model/Command.hpp"
#include "model/Date.hpp"

namespace velmora {

// The VPN client's announcement "state|protocol|server" as a hint; empty fields are absent,
// fields after the third are ignored, and no state means nothing is relayed.
std::optional<FilterCommand::VPNHint> parseVPNAnnouncement(std::string_view announcement);

inline constexpr double kNetworkHintRepeatSeconds = 300.0;

// Whether a network hint goes out now: only while connected, for a network whose router's
// hardware address is known, and not again for the same network within 300 seconds.
bool networkHintDue(bool connected, const std::optional<PhysicalNetwork>& network,
                    const std::optional<PhysicalNetwork>& lastHint, Date lastHintSent, Date now);

}  // namespace velmora
