/*
 * Keeps one static table of preference keys and answers lookups from it. preferenceKey finds the
 * row that governs a key, and preferenceDefaults gathers the values a store registers. Both read
 * the same table, so a row's type and default cannot drift apart.
 */
#include "app/core/PreferenceKeys.hpp"

namespace velmora {

const std::vector<PreferenceKey>& preferenceKeys() {
    using T = PreferenceType;
    // Built on first use and constant afterwards, so the pointers preferenceKey returns into it
    // stay valid.
    static const std::vector<PreferenceKey> keys = {
        // Absent until the first run ends; an absent key reads as not onboarded.
        {prefkeys::onboarded, T::boolean, std::nullopt},
        // A NewAppMode raw value, present only while it waits to be sent.
        {prefkeys::pendingNewAppMode, T::text, std::nullopt},
        {prefkeys::notifyNewApps, T::boolean, PreferenceValue(true)},
        {prefkeys::notifyBlocked, T::boolean, PreferenceValue(false)},
        {prefkeys::notifyKillSwitch, T::boolean, PreferenceValue(true)},
        {prefkeys::dnsLastCheck, T::real, std::nullopt},
        {prefkeys::dnsETag, T::text, std::nullopt},
        {prefkeys::dnsVersion, T::integer, std::nullopt},
        {prefkeys::dnsNotices, T::text, std::nullopt},
        {prefkeys::dnsDigestPrefix, T::text, std::nullopt, true},
        {prefkeys::style, T::text, PreferenceValue(std::string("glass"))},
        {prefkeys::accent, T::text, PreferenceValue(std::string("frost"))},
        {prefkeys::popoverStyle, T::text, PreferenceValue(std::string("follow"))},
    };
    return keys;
}

const PreferenceKey* preferenceKey(std::string_view key) {
    for (const auto& entry : preferenceKeys()) {
        if (!entry.isPrefix && entry.name == key) return &entry;
    }
    for (const auto& entry : preferenceKeys()) {
        // The key must be longer than the prefix: "fw.dns.sha.ads" matches, while the bare
        // "fw.dns.sha." belongs to no row.
        if (entry.isPrefix && key.size() > entry.name.size() &&
            key.substr(0, entry.name.size()) == entry.name)
            return &entry;
    }
    return nullptr;
}

std::map<std::string, PreferenceValue> preferenceDefaults() {
    std::map<std::string, PreferenceValue> defaults;
    for (const auto& entry : preferenceKeys()) {
        // A family's prefix is not a whole key, so it cannot carry a default. Rows without one are
        // left out, and an unset key then reads as nothing.
        if (entry.defaultValue && !entry.isPrefix) defaults.emplace(entry.name, *entry.defaultValue);
    }
    return defaults;
}

std::string dnsDigestKey(std::string_view listID) {
    return std::string(prefkeys::dnsDigestPrefix) + std::string(listID);
}

}  // namespace velmora
