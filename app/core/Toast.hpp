#pragma once
// The short message the window shows over its content; it clears itself 4 seconds after it
// appeared unless a newer one replaced it. Two toasts are the same toast when their ids are.

#include <string>

#include "app/design/Tone.hpp"
#include "model/UUID.hpp"

namespace velmora {

struct Toast {
    UUID id = UUID::random();
    std::string message{};
    Tone tone = Tone::neutral;

    friend bool operator==(const Toast& a, const Toast& b) { return a.id == b.id; }
};

inline constexpr double kToastLifetimeSeconds = 4.0;

}  // namespace velmora
