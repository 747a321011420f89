#pragma once
// What the connection details pane shows for one record: who made the connection and how that
// program is signed, the badges, the reason, the ten detail rows with their tones, and the
// texts of its actions. Built afresh on every redraw; the duration of an open connection runs
// to `now`.

#include <optional>
#include <string>
#include <vector>

#include "app/design/Tone.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/Date.hpp"

namespace velmora {

// "Part of Debian", "VelmoraVPN (verified)", "Identified developer", ... (platform wording).
std::string signerText(const ConnectionRecord& record);

struct ConnectionDetailRow {
    std::string label;
    std::string value;
    std::optional<Tone> tone;  // none: no tone

    friend bool operator==(const ConnectionDetailRow&, const ConnectionDetailRow&) = default;
};
std::vector<ConnectionDetailRow> connectionDetailRows(const ConnectionRecord& record, Date now);

struct ConnectionDetails {
    std::string appName;
    std::string signerText;
    bool showsClosedChip;  // a closed, allowed record
    std::string reason;
    std::vector<ConnectionDetailRow> rows;
    // Blocked records offer allowing the destination (primary style), the others blocking it.
    bool offersAllow;
    std::string destinationButton;
    std::string directionButton;
    std::string appsLink;
    std::string path;
};
ConnectionDetails connectionDetails(const ConnectionRecord& record, Date now);

// The fixed texts of the pane.
inline constexpr std::string_view kDetailsWhy = "Why";
inline constexpr std::string_view kDetailsActionsLabel = "Change what happens next time";
inline constexpr std::string_view kDetailsNote =
    "Changes apply to new connections. Ones already open carry on until they close.";
inline constexpr std::string_view kDetailsPathLabel = "Path";
inline constexpr std::string_view kDetailsCloseLabel = "Close details";
inline constexpr std::string_view kDetailsClosedChip = "Closed";

}  // namespace velmora
