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
// What a header sums up of its group, without texts: cheap to compare between updates.
struct AppGroupSummary {
    UUID firstRecord{};  // supplies the app's name, path and bundle path
    std::size_t count = 0;
    std::size_t outbound = 0;
    std::size_t blocked = 0;
    std::size_t destinations = 0;  // distinct host, address or "Unknown destination" texts
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;

    friend bool operator==(const AppGroupSummary&, const AppGroupSummary&) = default;
};
// `records` are one app's, newest first, and never empty.
AppGroupSummary summarizeGroup(std::span<const ConnectionRecord* const> records);
AppGroupHeaderLook appGroupHeaderLook(const AppGroupSummary& summary,
                                      const ConnectionRecord& first, bool expanded);
AppGroupHeaderLook appGroupHeaderLook(std::span<const ConnectionRecord* const> records,
                                      bool expanded);

}  // namespace velmora
