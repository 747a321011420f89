#pragma once
// Every text and choice of the prompt card, as pure functions of the request and the moment:
// the headline, the detail rows, the address, the countdown, and the decision a button makes.

#include <cstdint>
#include <string>
#include <vector>

#include "model/Date.hpp"
#include "model/Prompt.hpp"

namespace velmora {

struct PromptDetailRow {
    std::string label;
    std::string value;
};

// The remote host, else the remote address, else "an unknown address".
std::string promptDestination(const PromptRequest& request);
// "<app> wants to connect to <destination>", the other way round for an inbound request.
std::string promptHeadline(const PromptRequest& request);
// "To"/"From", "Address", "Network", "Protocol".
std::vector<PromptDetailRow> promptDetailRows(const PromptRequest& request);
// The remote address ("—" when absent) with ":port", or " · port" after an IPv6 address.
std::string promptAddressText(const PromptRequest& request);
// Whole seconds from `now` to the deadline, truncated, never negative.
std::int64_t promptSecondsLeft(const PromptRequest& request, Date now);
// "12s · 2 more waiting" while others wait, else "Block in 12s if you don't answer".
std::string promptCountdown(const PromptRequest& request, std::int64_t moreWaiting, Date now);
// The trust label of the request's app.
std::string promptTrustLabel(const PromptRequest& request);

// What a button press sends: `once` always for this destination only.
struct PromptAnswer {
    RuleAction action;
    PromptDuration duration;
    PromptScope scope;
};
PromptAnswer promptAnswer(RuleAction action, PromptDuration duration, PromptScope chosenScope);

// The card's fixed texts.
namespace promptTexts {
inline constexpr const char* changedTitle = "This app has changed";
inline constexpr const char* changedMessage =
    "Its signature or code is different from when you made its rules. Only allow it if you "
    "expected an update.";
inline constexpr const char* remember = "Remember";
inline constexpr const char* block = "Block";
inline constexpr const char* allow = "Allow";
std::string durationTitle(PromptDuration duration);  // "Once", "5 min", "1 hour", "Always"
std::string scopeTitle(PromptScope scope);           // "This destination", "Any destination"
}  // namespace promptTexts

}  // namespace velmora
