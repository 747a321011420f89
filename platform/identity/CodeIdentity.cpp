/*
 * Keeps code facts per audit token in a map. One mutex, taken by each method, guards the map and
 * the lookup count.
 */
#include "platform/identity/CodeIdentity.hpp"

namespace velmora {

void InMemoryCodeIdentity::set(std::string token, CodeFacts facts) {
    std::lock_guard lock(mutex_);
    facts_[std::move(token)] = std::move(facts);
}

void InMemoryCodeIdentity::remove(const std::string& token) {
    std::lock_guard lock(mutex_);
    facts_.erase(token);
}

std::optional<CodeFacts> InMemoryCodeIdentity::codeFacts(std::string_view auditToken) {
    std::lock_guard lock(mutex_);
    // Counted before the search, so a token without facts counts as well.
    ++lookups_;
    auto it = facts_.find(auditToken);
    if (it == facts_.end()) return std::nullopt;
    return it->second;
}

int InMemoryCodeIdentity::lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
}

}  // namespace velmora
