/*
 * Builds the texts of the details pane from one connection record and the current time.
 * connectionDetails() fills the names, chip and button texts and calls connectionDetailRows() for
 * the table; both draw on the small wording helpers above them. Nothing is stored between calls.
 * Signer and network words pass through linuxWording(), while route words are used as they stand.
 */
#include "app/screens/activity/ConnectionDetails.hpp"

#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"
#include "model/PlatformWording.hpp"
#include "model/Vendor.hpp"

namespace velmora {
namespace {

// A record without a team identifier gives false before the comparison can read the missing value.
bool makersTeam(const ConnectionRecord& record) {
    return record.teamID && *record.teamID == kTeamIdentifier;
}

// The team check applies just to the App Store and Developer ID cases; a matching team identifier
// on an ad-hoc or invalid signature doesn't earn the verified wording.
std::string_view signerWords(const ConnectionRecord& record) {
    switch (record.signer) {
        case SignerKind::apple: return "Signed by Apple";
        case SignerKind::appStore:
            return makersTeam(record) ? "VelmoraVPN (verified)" : "Mac App Store";
        case SignerKind::developerID:
            return makersTeam(record) ? "VelmoraVPN (verified)" : "Identified developer";
        case SignerKind::adhoc: return "Ad-hoc signature (no developer)";
        case SignerKind::unsigned_: return "Not signed";
        case SignerKind::invalid: return "Signature doesn't validate";
        case SignerKind::kernel: return "macOS kernel";
    }
    return "Not signed";
}

std::string_view networkWords(NetScope scope) {
    switch (scope) {
        case NetScope::internet: return "Internet";
        case NetScope::localNetwork: return "Local network";
        case NetScope::loopback: return "This Mac";
        case NetScope::multicast: return "Local broadcast";
        case NetScope::unknown: return "Unknown";
    }
    return "Unknown";
}

std::string_view routeWords(RouteKind route) {
    switch (route) {
        case RouteKind::tunnel: return "Through VelmoraVPN";
        case RouteKind::direct: return "Direct";
        case RouteKind::unknown: return "Route not reported";
    }
    return "Route not reported";
}

std::optional<Tone> routeTone(RouteKind route) {
    if (route == RouteKind::tunnel) return Tone::secure;
    if (route == RouteKind::direct) return Tone::warning;
    return std::nullopt;
}

std::string amount(const ConnectionRecord& record, std::uint64_t bytes) {
    // A blocked connection shows a dash instead of an amount, even if the record holds a byte
    // count.
    if (record.verdict == Verdict::blocked) return "\u2014";
    const VLNumberAndUnit a = formatBytes(bytes);
    return a.value + " " + a.unit;
}

std::string_view directionWord(FlowDirection direction) {
    return direction == FlowDirection::inbound ? "inbound" : "outbound";
}

}  // namespace

std::string signerText(const ConnectionRecord& record) {
    return linuxWording(signerWords(record));
}

std::vector<ConnectionDetailRow> connectionDetailRows(const ConnectionRecord& record, Date now) {
    std::string destination = displayDestination(record);
    if (record.hostIsInferred) destination += " (seen earlier)";
    // A closed record is measured to its closing time, so its duration stays fixed: started at 100
    // s and closed at 130 s, it lasts 30 s however late now is.
    const Date end = record.closedAt ? *record.closedAt : now;
    // A dash stands in where a value doesn't apply: the route outside the internet scope, and the
    // local port when the record has none.
    return {
        {record.direction == FlowDirection::inbound ? "From" : "To", std::move(destination), {}},
        {"Address", endpointLabel(record), {}},
        {"Network", linuxWording(networkWords(record.scope)), {}},
        {"Route",
         record.scope == NetScope::internet ? std::string(routeWords(record.route))
                                            : std::string("\u2014"),
         routeTone(record.route)},
        {"Protocol", std::string(label(record.proto)), {}},
        {"Port here", record.localPort ? std::to_string(*record.localPort) : "\u2014", {}},
        {"Started", formatTimestamp(record.startedAt, now), {}},
        {"Duration", formatDuration(end - record.startedAt), {}},
        {"Downloaded", amount(record, record.bytesIn), {}},
        {"Uploaded", amount(record, record.bytesOut), {}},
    };
}

ConnectionDetails connectionDetails(const ConnectionRecord& record, Date now) {
    ConnectionDetails look;
    look.appName = record.appName;
    look.signerText = signerText(record);
    // Both conditions must hold, so a blocked record that has a closing time gets no chip.
    look.showsClosedChip = record.closedAt && record.verdict == Verdict::allowed;
    look.reason = record.reason;
    look.rows = connectionDetailRows(record, now);
    look.offersAllow = record.verdict == Verdict::blocked;
    // A pending record isn't blocked, so it gets the Block text just as an allowed one does.
    look.destinationButton = look.offersAllow
                                 ? "Allow " + record.appName + " to reach this destination"
                                 : "Block this destination for " + record.appName;
    look.directionButton = "Block all " + std::string(directionWord(record.direction)) +
                           " connections for " + record.appName;
    look.appsLink = "Open " + record.appName + " in Apps";
    look.path = record.appPath;
    return look;
}

}  // namespace velmora
