#pragma once
// What the connection inspector shows for one record: who made the connection and how that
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

struct InspectorDetailRow {
    std::string label;
    std::string value;
    std::optional<Tone> tone;  // none: no tone

    friend bool operator==(const InspectorDetailRow&, const InspectorDetailRow&) = default;
};
std::vector<InspectorDetailRow> inspectorDetailRows(const ConnectionRecord& record, Date now);

struct ConnectionInspectorLook {
    std::string appName;
    std::string signerText;
    bool showsClosedChip;  // a closed, allowed record
    std::string reason;
    std::vector<InspectorDetailRow> rows;
    // Blocked records offer allowing the destination (primary style), the others blocking it.
    bool offersAllow;
    std::string destinationButton;
    std::string directionButton;
    std::string appsLink;
    std::string path;
};
ConnectionInspectorLook connectionInspectorLook(const ConnectionRecord& record, Date now);

// The fixed texts of the pane.
inline constexpr std::string_view kInspectorWhy = "Why";
inline constexpr std::string_view kInspectorActionsLabel = "Change what happens next time";
inline constexpr std::string_view kInspectorNote =
    "Changes apply to new connections. Ones already open carry on until they close.";
inline constexpr std::string_view kInspectorPathLabel = "Path";
inline constexpr std::string_view kInspectorCloseLabel = "Close details";
inline constexpr std::string_view kInspectorClosedChip = "Closed";

}  // namespace velmora
