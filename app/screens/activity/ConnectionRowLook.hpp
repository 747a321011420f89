#pragma once
// What one row of the connections list and one app group header say and how they are drawn:
// texts, the colours that depend on the record, the row's opacity and background, and the
// labels assistive technology reads. The column widths are shared with the list's heads.

#include <cstdint>
#include <span>
#include <string>

#include "app/design/VLIcon.hpp"
#include "model/ConnectionRecord.hpp"

namespace velmora {

// "1.2 MB · 340 KB": downloaded, then uploaded, each as value, space, unit.
std::string bytesPairText(std::uint64_t bytesIn, std::uint64_t bytesOut);

struct ConnectionRowLook {
    std::string destination;   // the first line
    bool destinationDanger;    // blocked: the destination in the danger colour
    bool showsSeenAs;          // the host name was inferred
    std::string endpointLine;  // "203.0.113.5:443 · TCP"
    std::string dataText;      // "—" for a blocked record
    double opacity;            // 0.7 for a closed, allowed record
    bool showsIcon;            // not under a group header
    bool nameSecondary;        // under a group header
    std::string accessibilityLabel;
};
ConnectionRowLook connectionRowLook(const ConnectionRecord& record, bool indent);

// The tooltip of the "seen as" tag.
std::string seenAsTooltip();

enum class RowBackground { selected, hover, clear };
RowBackground rowBackground(bool selected, bool hover);

struct AppGroupHeaderLook {
    std::string appName;  // of the first record
    std::string appPath;
    std::string bundlePath;
    std::string destinationsText;  // "1 destination", "3 destinations"
    std::size_t outboundCount = 0;
    std::size_t inboundCount = 0;
    std::size_t blockedCount = 0;
    std::string outboundLabel;  // "3 Outbound"
    std::string inboundLabel;
    std::string blockedText;  // "1 blocked"; empty when none are
    std::string dataText;
    VLIcon chevron = VLIcon::chevronRight;
    std::string accessibilityLabel;
    std::string accessibilityHint;  // "Collapse" or "Expand"

    friend bool operator==(const AppGroupHeaderLook&, const AppGroupHeaderLook&) = default;
};
// `records` are one app's, newest first, and never empty.
AppGroupHeaderLook appGroupHeaderLook(std::span<const ConnectionRecord* const> records,
                                      bool expanded);

}  // namespace velmora
