/*
 * Splits the VPN announcement into a hint, and decides whether a network hint is due. Neither
 * function keeps state, so the caller must remember the last network hint and when it was sent.
 */
#include "app/core/Hints.hpp"

#include <vector>

namespace velmora {

std::optional<FilterCommand::VPNHint> parseVPNAnnouncement(std::string_view announcement) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = announcement.find('|', start);
        // Without a further bar the count exceeds what is left, and substr takes the rest.
        // "up||de1" gives "up", an empty field and "de1".
        fields.push_back(announcement.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    // The loop adds at least one field, even for empty text, so index 0 exists.
    if (fields[0].empty()) return std::nullopt;
    auto optionalField = [&](std::size_t i) -> std::optional<std::string> {
        if (i < fields.size() && !fields[i].empty()) return std::string(fields[i]);
        return std::nullopt;
    };
    return FilterCommand::VPNHint{std::string(fields[0]), optionalField(1), optionalField(2)};
}

bool networkHintDue(bool connected, const std::optional<PhysicalNetwork>& network,
                    const std::optional<PhysicalNetwork>& lastHint, Date lastHintSent, Date now) {
    if (!connected || !network || !network->gatewayMAC) return false;
    // At exactly 300 seconds the hint is still held back; a different network is due at once.
    if (lastHint && *lastHint == *network && now - lastHintSent <= kNetworkHintRepeatSeconds) {
        return false;
    }
    return true;
}

}  // namespace velmora
