#pragma once
// The texts of the signal overview: the eleven status rows under the state word, the current
// rates over the traffic chart, and one row of the decision log.

#include <optional>
#include <string>
#include <vector>

#include "app/core/AppState.hpp"
#include "app/design/FirewallState.hpp"
#include "app/design/Tone.hpp"

namespace velmora {

// The decision log shows the newest records only.
inline constexpr std::size_t kDecisionLogRows = 60;
// The destinations column's groups, of both directions.
inline constexpr std::size_t kSignalDestinationRows = 14;

struct SignalStatusRow {
    std::string label;
    std::string value;
    std::optional<Tone> tone;  // none: the plain value colour
    friend bool operator==(const SignalStatusRow&, const SignalStatusRow&) = default;
};
// Firewall, New apps, VelmoraVPN, Kill switch, Outbound, Inbound, Blocked today, Rules,
// Network, DNS filter, To review.
std::vector<SignalStatusRow> signalStatusRows(const AppState& state, FirewallState firewall);

// The newest value of each series, each with its own unit: "1.2 Mb/s ↓  48 kb/s ↑".
std::string signalRateText(const std::vector<double>& down, const std::vector<double>& up);

struct DecisionLogRow {
    std::string time;         // startedAt as "HH:mm:ss"
    std::string mark;         // "✓", "✕" or "…"
    Tone markTone = Tone::secure;
    std::string description;  // "Firefox → example.com:443"
    bool blocked = false;     // the description in the danger colour
    friend bool operator==(const DecisionLogRow&, const DecisionLogRow&) = default;
};
DecisionLogRow decisionLogRow(const ConnectionRecord& record);

}  // namespace velmora
