/*
 * Selects store keys by regular expression and implements a store held in memory. The entries form
 * a list in insertion order, and each method of the store holds the one mutex while it works on
 * them.
 */
#include "platform/network/DynamicStore.hpp"

#include <regex.h>

namespace velmora {

std::optional<std::vector<std::string>> matchingKeys(const StoreEntries& entries,
                                                     std::string_view pattern) {
    // POSIX extended syntax, anchored at both ends: the whole key must match.
    regex_t re;
    // The group makes the anchors apply to the pattern as a whole. Without it "a|b" would become
    // "^a|b$" and match any key that starts with a or ends with b.
    std::string anchored = "^(" + std::string(pattern) + ")$";
    if (::regcomp(&re, anchored.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& [key, value] : entries)
        if (::regexec(&re, key.c_str(), 0, nullptr, 0) == 0) keys.push_back(key);
    ::regfree(&re);
    return keys;
}

void InMemoryDynamicStore::set(const std::string& key, StoreValue value) {
    std::lock_guard lock(mutex_);
    // An existing key is overwritten where it stands, so it keeps its place in the order that
    // copyKeyList reports.
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

void InMemoryDynamicStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
}

void InMemoryDynamicStore::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void InMemoryDynamicStore::failKeyLists(bool fail) {
    std::lock_guard lock(mutex_);
    failKeyLists_ = fail;
}

std::optional<StoreValue> InMemoryDynamicStore::copyValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : entries_)
        if (k == key) return v;
    return std::nullopt;
}

std::optional<std::vector<std::string>> InMemoryDynamicStore::copyKeyList(
    std::string_view pattern) {
    std::lock_guard lock(mutex_);
    // Tested before matching, so the simulated failure wins even over an invalid pattern.
    if (failKeyLists_) return std::nullopt;
    return matchingKeys(entries_, pattern);
}

}  // namespace velmora
