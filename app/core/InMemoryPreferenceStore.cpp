/*
 * Keeps set values and registered defaults in separate maps, reads the set values first, and calls
 * the observers after each set or remove.
 */
#include "app/core/InMemoryPreferenceStore.hpp"

namespace velmora {

void InMemoryPreferenceStore::registerDefaults(const std::map<std::string, PreferenceValue>& defaults) {
    // A later registration replaces the default of the same key; observers are not told.
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

std::optional<PreferenceValue> InMemoryPreferenceStore::value(const std::string& key) const {
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

void InMemoryPreferenceStore::set(const std::string& key, PreferenceValue value) {
    // Stored before the observers run, so one that reads the key gets the new value.
    values_[key] = std::move(value);
    changed(key);
}

void InMemoryPreferenceStore::remove(const std::string& key) {
    values_.erase(key);
    // Runs even when the key held nothing; a read then gives the default, if there is one.
    changed(key);
}

void InMemoryPreferenceStore::observe(std::function<void(const std::string&)> observer) {
    observers_.push_back(std::move(observer));
}

void InMemoryPreferenceStore::changed(const std::string& key) {
    // A copy, so an observer may add another while it runs.
    auto observers = observers_;
    for (const auto& observer : observers) observer(key);
}

}  // namespace velmora
