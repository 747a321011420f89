/*
 * Produces the wording of the app detail from an app's profile, its totals and the chosen history
 * window. windowLabel is the single source of the window names: the picker options, the tiles and
 * the empty-list line all take their wording from it, so they change together. The functions only
 * read their arguments, and those that mention relative times get the current time from the
 * caller.
 */
#include "app/screens/apps-rules/AppDetailTexts.hpp"

#include "app/design/Formatters.hpp"

namespace velmora {

std::string_view windowLabel(HistoryWindow window) {
    switch (window) {
        case HistoryWindow::day: return "24 hours";
        case HistoryWindow::week: return "7 days";
        case HistoryWindow::month: return "30 days";
    }
    return "24 hours";
}

// The array is built once, on the first call, and the returned reference stays valid until the
// program ends. Its titles are views of string literals, so they do not dangle.
const std::array<WindowOption, 3>& windowOptions() {
    static const std::array<WindowOption, 3> options{
        {{HistoryWindow::day, windowLabel(HistoryWindow::day)},
         {HistoryWindow::week, windowLabel(HistoryWindow::week)},
         {HistoryWindow::month, windowLabel(HistoryWindow::month)}}};
    return options;
}

std::string identityLine(const AppIdentity& identity) {
    return identity.signingID ? *identity.signingID : identity.path;
}

std::optional<AppNotice> appNotice(const AppProfile& profile, Date now) {
    // The order of these checks is the priority, since only one notice is returned. An app that is
    // vendor signed gets no prompt to trust or review it, whatever its other flags say.
    if (profile.identity.isVendorSigned()) {
        return AppNotice{"secure", "Always allowed",
                         "This is part of VelmoraVPN. Its VelmoraVPN code signature is verified, "
                         "so it can always connect, even in Lockdown or with the kill switch on.",
                         std::nullopt, NoticeAction::none};
    }
    // Tested before needsReview, so an app with both flags set is shown as changed and offers
    // "Trust this version" rather than "Mark reviewed".
    if (profile.identityChanged) {
        std::string message;
        // A previous signer "Example Ltd" makes the message begin "Before: Example Ltd. Its old
        // permissions are on hold."; without one the message starts at "Its old permissions".
        if (profile.previousSigner) message = "Before: " + *profile.previousSigner + ". ";
        message +=
            "Its old permissions are on hold. Trust it only if you expected an update from the "
            "same developer.";
        return AppNotice{"warning", "This app has changed", message, "Trust this version",
                         NoticeAction::trustThisVersion};
    }
    if (profile.needsReview) {
        return AppNotice{"warning", "New app",
                         profile.identity.displayName + " started using the network " +
                             relativeTime(profile.firstSeen, now) +
                             ". Decide what it may do, or mark it reviewed.",
                         "Mark reviewed", NoticeAction::markReviewed};
    }
    return std::nullopt;
}

std::vector<TileTexts> totalsTiles(const std::optional<AppTotal>& totals, HistoryWindow window) {
    const AppTotal t = totals.value_or(AppTotal{});
    const std::string label(windowLabel(window));
    // Both directions are summed before formatting, so the unit fits the total. The formatter
    // returns number and unit apart, and this is the one tile that fills its unit.
    const VLNumberAndUnit data = formatBytes(t.bytesIn + t.bytesOut);
    return {
        {"Connections", formatCount(t.connections), std::nullopt, label},
        {"Destinations", formatCount(t.destinations), std::nullopt, label},
        {"Data", data.value, data.unit, "in and out"},
        {"Blocked", formatCount(t.blocked), std::nullopt, "attempts"},
    };
}

std::string destinationsEmptyText(bool loading, HistoryWindow window) {
    if (loading) return "Loading\u2026";
    // The label has to read on from "in the last", so a new window name must fit this sentence as
    // well as the picker.
    return "No connections in the last " + std::string(windowLabel(window)) + ".";
}

std::vector<FactRow> appFacts(const AppProfile& profile, Date now) {
    const AppIdentity& id = profile.identity;
    return {
        {"First seen", formatTimestamp(profile.firstSeen, now)},
        {"Last seen", formatTimestamp(profile.lastSeen, now)},
        {"Path", id.path},
        {"Team", id.teamID ? *id.teamID : std::string("\u2014")},
    };
}

}  // namespace velmora
