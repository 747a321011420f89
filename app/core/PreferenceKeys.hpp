#pragma once
// Every preference key of the app with its stored type and registered default. Both stores
// register these defaults, and the settings file's store reads each key back as its type here.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/PreferenceStore.hpp"

namespace velmora {

enum class PreferenceType { boolean, integer, real, text };

struct PreferenceKey {
    std::string name;  // the whole key, or for a family of keys its common start
    PreferenceType type;
    std::optional<PreferenceValue> defaultValue;
    bool isPrefix = false;  // "fw.dns.sha." + list id
};

namespace prefkeys {
inline constexpr const char* onboarded = "fw.onboarded";
inline constexpr const char* pendingNewAppMode = "fw.pendingNewAppMode";
inline constexpr const char* notifyNewApps = "fw.notify.newApps";
inline constexpr const char* notifyBlocked = "fw.notify.blocked";
inline constexpr const char* notifyKillSwitch = "fw.notify.killSwitch";
inline constexpr const char* dnsLastCheck = "fw.dns.lastCheck";  // seconds since 1970
inline constexpr const char* dnsETag = "fw.dns.etag";
inline constexpr const char* dnsVersion = "fw.dns.version";
inline constexpr const char* dnsNotices = "fw.dns.notices";
inline constexpr const char* dnsDigestPrefix = "fw.dns.sha.";  // followed by the list id
inline constexpr const char* style = "vl.style";
inline constexpr const char* accent = "vl.accent";
inline constexpr const char* popoverStyle = "vl.popoverStyle";
}  // namespace prefkeys

// The table, in the order above.
const std::vector<PreferenceKey>& preferenceKeys();
// The entry that governs a key (exact name first, then a family), or nothing.
const PreferenceKey* preferenceKey(std::string_view key);
// The registered defaults of the table.
std::map<std::string, PreferenceValue> preferenceDefaults();

// "fw.dns.sha." + list id.
std::string dnsDigestKey(std::string_view listID);

// Registers the table's defaults on a store that takes defaults (both stores do).
template <class Store>
void registerPreferenceDefaults(Store& store) {
    store.registerDefaults(preferenceDefaults());
}

}  // namespace velmora
