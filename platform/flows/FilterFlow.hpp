#pragma once
// The flow vocabulary of the content filter: what a new flow carries, the verdict the firewall
// gives it, and the byte reports that follow an allowed flow. Plain values, no OS headers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

using Bytes = std::vector<std::uint8_t>;

/// A host endpoint: the host as text (an address, or a name) and the port as decimal text.
struct HostEndpoint {
    std::string hostname;
    std::string port;
    bool operator==(const HostEndpoint&) const = default;
};

/// A flow's stable identifier: a random (version 4) UUID, the same for every report of a flow.
struct FlowIdentifier {
    std::array<std::uint8_t, 16> bytes{};

    static FlowIdentifier random();
    /// Upper-case canonical text, "8-4-4-4-12" hex digits.
    std::string text() const;
    /// Reads the canonical text (either letter case); none when it is not a UUID.
    static std::optional<FlowIdentifier> parse(const std::string& text);
    bool operator==(const FlowIdentifier&) const = default;
    auto operator<=>(const FlowIdentifier&) const = default;
};

enum class FlowSocketDirection { outbound, inbound };

/// Protocol numbers of the socket, as in the IP header.
inline constexpr int kSocketProtocolTCP = 6;
inline constexpr int kSocketProtocolUDP = 17;

/// One new flow as the platform hands it to the content filter. Anything that is not a
/// socket flow (isSocketFlow false) carries only its identifier.
struct FilterFlow {
    FlowIdentifier identifier;
    bool isSocketFlow = true;
    /// Opaque identity of the owning process; empty for traffic with no local socket; absent
    /// when the platform gave none.
    std::optional<Bytes> auditToken;
    std::optional<HostEndpoint> remoteEndpoint;
    std::optional<HostEndpoint> localEndpoint;
    /// The host name the system knows the remote end by, as it reported it (not normalised).
    std::optional<std::string> remoteHostname;
    int socketProtocol = 0;
    FlowSocketDirection direction = FlowSocketDirection::outbound;
    bool operator==(const FilterFlow&) const = default;
};

enum class FilterReportFrequency { none = 0, low = 1, medium = 2, high = 3 };

/// The answer to a new flow, and (allow or drop only) to a paused flow's resumption.
struct FilterNewFlowVerdict {
    enum class Kind { allow, drop, pause };
    Kind kind = Kind::allow;
    /// Allow only: ask for byte reports while the flow runs and when it closes.
    bool shouldReport = false;
    FilterReportFrequency statisticsReportFrequency = FilterReportFrequency::none;

    static FilterNewFlowVerdict allow() { return {}; }
    static FilterNewFlowVerdict allowWithReports() {
        return {Kind::allow, true, FilterReportFrequency::low};
    }
    static FilterNewFlowVerdict drop() { return {Kind::drop, false, FilterReportFrequency::none}; }
    static FilterNewFlowVerdict pause() {
        return {Kind::pause, false, FilterReportFrequency::none};
    }
    bool operator==(const FilterNewFlowVerdict&) const = default;
};

/// Report events, with the platform's numbers.
enum class FilterReportEvent { newFlow = 1, dataDecision = 2, flowClosed = 3, statistics = 4 };

/// Byte totals of a flow so far (cumulative, not increments).
struct FilterReport {
    std::optional<FilterFlow> flow;
    FilterReportEvent event = FilterReportEvent::statistics;
    std::uint64_t bytesInboundCount = 0;
    std::uint64_t bytesOutboundCount = 0;
    bool operator==(const FilterReport&) const = default;
};

}  // namespace velmora
