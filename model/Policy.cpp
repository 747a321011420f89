/*
 * Makes the two starting policies, one shared and constant, the other a new copy for each call,
 * and finds profiles by a linear search.
 */
#include "model/Policy.hpp"

namespace velmora {

const Policy& Policy::defaults() {
    static const Policy policy;
    return policy;
}

std::optional<NetworkProfile> Policy::profile(std::optional<std::string_view> id) const {
    if (!id) return std::nullopt;
    for (const auto& candidate : profiles) {
        if (candidate.id == *id) return candidate;
    }
    return std::nullopt;
}

Policy Policy::velmoraTolerantBase() {
    Policy base;
    base.schemaVersion = 1;
    return base;
}

}  // namespace velmora
