/*
 * Keeps store entries in a list behind one mutex and selects keys by POSIX extended regular
 * expression. Setting a key that exists replaces its value in place, so keys stay unique and key
 * lists follow insertion order. Readers get copies, which later changes don't touch.
 */
#include "platform/DynamicStore.hpp"

#include <regex>

namespace velmora {

// Nothing means that the pattern doesn't compile; an empty list means that no key matched.
std::optional<std::vector<std::string>> matchingKeys(const StoreEntries& entries,
                                                     std::string_view pattern) {
    std::regex re;
    try {
        re = std::regex(std::string(pattern), std::regex::extended);
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
    std::vector<std::string> keys;
    // The whole key has to match: "ab" doesn't select "abc", "ab.*" does.
    for (const auto& [key, value] : entries)
        if (std::regex_match(key, re)) keys.push_back(key);
    return keys;
}

void InMemoryDynamicStore::set(const std::string& key, StoreValue value) {
    std::lock_guard lock(mutex_);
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
    // To the caller this looks the same as a pattern that doesn't compile.
    if (failKeyLists_) return std::nullopt;
    return matchingKeys(entries_, pattern);
}

}  // namespace velmora
