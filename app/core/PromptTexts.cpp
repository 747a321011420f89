/*
 * Turns a prompt request into the strings and choices of its card, without keeping any state. The
 * headline and the first detail row share promptDestination, so they name the same remote end. The
 * countdown builds on promptSecondsLeft and takes the current time as an argument, so a caller has
 * to ask again as time passes. Wording that names the computer goes through linuxWording.
 */
#include "app/core/PromptTexts.hpp"

#include <cmath>

#include "app/core/ModelLabels.hpp"
#include "model/PlatformWording.hpp"

namespace velmora {
namespace {

std::string networkLabel(NetScope scope) {
    switch (scope) {
        case NetScope::internet:
            return "Internet";
        case NetScope::localNetwork:
            return "Local network";
        case NetScope::loopback:
            return linuxWording("This Mac");
        case NetScope::multicast:
            return "Local broadcast";
        case NetScope::unknown:
            break;
    }
    // Reached for unknown and for a value outside the enumerators.
    return "Unknown";
}

}  // namespace

std::string promptDestination(const PromptRequest& request) {
    // Only presence counts: a host that is set but empty would still win over the address.
    if (request.remoteHost) return *request.remoteHost;
    if (request.remoteAddress) return *request.remoteAddress;
    return "an unknown address";
}

std::string promptHeadline(const PromptRequest& request) {
    const std::string& app = request.identity.displayName;
    if (request.direction == FlowDirection::inbound) {
        return promptDestination(request) + " wants to connect to " + app;
    }
    return app + " wants to connect to " + promptDestination(request);
}

std::string promptAddressText(const PromptRequest& request) {
    std::string text = request.remoteAddress.value_or("—");
    if (!request.remotePort) return text;
    // A colon in the address marks it as IPv6, where ":443" at the end would read as one more
    // group, so the port follows a dot instead. A missing address with port 443 gives "—:443".
    const bool ipv6 = text.find(':') != std::string::npos;
    return text + (ipv6 ? " · " : ":") + std::to_string(*request.remotePort);
}

std::vector<PromptDetailRow> promptDetailRows(const PromptRequest& request) {
    const bool inbound = request.direction == FlowDirection::inbound;
    std::string protocol(label(request.proto));
    // The local port is the one the remote side wants to reach, so it is shown for inbound
    // requests alone.
    if (inbound && request.localPort) {
        protocol += " · port " + std::to_string(*request.localPort) + " " +
                    linuxWording("on this Mac");
    }
    // Without a host name the first two rows both show the address; without either they read "an
    // unknown address" and "—".
    return {
        {inbound ? "From" : "To", promptDestination(request)},
        {"Address", promptAddressText(request)},
        {"Network", networkLabel(request.scope)},
        {"Protocol", protocol},
    };
}

std::int64_t promptSecondsLeft(const PromptRequest& request, Date now) {
    // With 12.9 seconds left this gives 12, and with 0.4 left it gives 0. A deadline already past
    // comes out negative and is raised to 0 below.
    const double left = std::trunc(request.deadline - now);
    return left > 0 ? static_cast<std::int64_t>(left) : 0;
}

std::string promptCountdown(const PromptRequest& request, std::int64_t moreWaiting, Date now) {
    const std::string seconds = std::to_string(promptSecondsLeft(request, now));
    // Waiting requests take precedence over the fallback text: 12 seconds and 2 waiting give "12s
    // · 2 more waiting". A count of zero or less falls through to the sentence that names the
    // fallback.
    if (moreWaiting >= 1) {
        return seconds + "s · " + std::to_string(moreWaiting) + " more waiting";
    }
    // The verb tells what happens without an answer; a fallback other than allow or block reads as
    // "Ask".
    const char* verb = request.fallback == RuleAction::allow   ? "Allow"
                       : request.fallback == RuleAction::block ? "Block"
                                                               : "Ask";
    return std::string(verb) + " in " + seconds + "s if you don't answer";
}

std::string promptTrustLabel(const PromptRequest& request) {
    return std::string(request.identity.trustLabel());  // already in the Linux wording
}

PromptAnswer promptAnswer(RuleAction action, PromptDuration duration, PromptScope chosenScope) {
    // The chosen scope is dropped for once. PromptCenter::answer clears other queued requests of
    // an app only for anyDestination, so a once answer made here leaves them waiting.
    return {action, duration,
            duration == PromptDuration::once ? PromptScope::thisDestination : chosenScope};
}

namespace promptTexts {
std::string durationTitle(PromptDuration duration) {
    switch (duration) {
        case PromptDuration::once:
            return "Once";
        case PromptDuration::fiveMinutes:
            return "5 min";
        case PromptDuration::oneHour:
            return "1 hour";
        case PromptDuration::always:
            return "Always";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers that check
    // enum switches can point out a duration missing above.
    return "";
}
std::string scopeTitle(PromptScope scope) {
    return scope == PromptScope::thisDestination ? "This destination" : "Any destination";
}
}  // namespace promptTexts

}  // namespace velmora
