#pragma once
// The protection screens' tests: an app model connected to the in-memory link, with the
// commands its start-up sent already answered, and a look at what is sent next.

#include <optional>
#include <string>

#include "support/ModelHarness.hpp"

namespace velmora::testing {

struct ProtectionHarness : ModelHarness {
    ProtectionHarness() {
        connectWith(fixtures::snapshot());
        answerAll();
    }
    void answerAll() {
        while (!link.commands.empty()) link.replyCommand(ok());
        run();
    }
    // The payload of the oldest command still waiting for its reply, when it is a T.
    template <class T>
    std::optional<T> pending() const {
        if (link.commands.empty()) return std::nullopt;
        if (const T* sent = std::get_if<T>(&link.commands.front().command.value)) return *sent;
        return std::nullopt;
    }
    std::string toastText() const { return state().toast ? state().toast->message : ""; }
};

// A calendar in UTC at the fixtures' time, so texts do not depend on the machine's zone.
inline LocalCalendar utcCalendar(Date now = fixtures::kNow) {
    return {[now] { return now; },
            [](std::int64_t seconds) {
                std::time_t t = static_cast<std::time_t>(seconds);
                std::tm out{};
                gmtime_r(&t, &out);
                return out;
            }};
}

}  // namespace velmora::testing
