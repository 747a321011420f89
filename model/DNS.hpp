#pragma once
// DNS filtering settings, the user's domain lists, installed blocklists, the proxy's state and
// one judged look-up.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Date.hpp"
#include "model/Reflection.hpp"
#include "model/UUID.hpp"

namespace velmora {

// One domain of the user's own block list or allow list, identified by `domain`.
struct DomainEntry {
    std::string domain{};
    Date added = Date::now();
    std::optional<Date> expires{};  // from this moment on the entry no longer applies
    std::string note{};

    VELMORA_FIELDS(DomainEntry, domain, added, expires, note)
    VELMORA_VALUE_EQUALITY(DomainEntry)
};

struct DNSSettings {
    bool enabled = false;
    // Ids of the installed blocklists that apply, in the order they are tested.
    std::vector<std::string> categories{"ads_trackers", "malware_phishing"};
    std::vector<DomainEntry> blockList{};
    std::vector<DomainEntry> allowList{};  // wins over everything else
    bool blockBypass = true;               // block DNS workarounds that go around the proxy

    VELMORA_FIELDS(DNSSettings, enabled, categories, blockList, allowList, blockBypass)
    VELMORA_VALUE_EQUALITY(DNSSettings)
};

// One installed blocklist, identified by `id`; also the record of the blocklist index file.
struct DNSListInfo {
    std::string id{};
    std::int64_t version = 0;
    std::int64_t entries = 0;
    Date installed{};

    VELMORA_FIELDS(DNSListInfo, id, version, entries, installed)
    VELMORA_VALUE_EQUALITY(DNSListInfo)
};

// The DNS proxy's state as the app shows it; a default value is all false, zero or empty.
struct DNSStatus {
    bool proxyRunning = false;
    bool filtering = false;  // after profile overrides
    std::vector<std::string> upstream{};
    std::int64_t queriesToday = 0;
    std::int64_t blockedToday = 0;
    std::vector<DNSListInfo> lists{};

    VELMORA_FIELDS(DNSStatus, proxyRunning, filtering, upstream, queriesToday, blockedToday, lists)
    VELMORA_VALUE_EQUALITY(DNSStatus)
};

// One judged look-up, identified by `id`.
struct DNSEvent {
    UUID id = UUID::random();
    Date time{};
    std::optional<std::string> appName{};
    std::string name{};
    std::string qtype{};  // "AAAA", or "TYPE" and the number for a type without a name
    bool blocked = false;
    std::string reason{};
    std::optional<std::string> category{};  // the blocklist that matched

    VELMORA_FIELDS(DNSEvent, id, time, appName, name, qtype, blocked, reason, category)
    VELMORA_VALUE_EQUALITY(DNSEvent)
};

}  // namespace velmora
