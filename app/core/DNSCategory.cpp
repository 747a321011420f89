/*
 * Links each blocklist category to its list id and its English texts, and an id back to its
 * category. rawValue holds the only table of ids; dnsCategory searches it in reverse, so the two
 * directions cannot disagree. listDisplayName goes from id to category to display name.
 */
#include "app/core/DNSCategory.hpp"

namespace velmora {

std::string_view rawValue(DNSCategory category) {
    switch (category) {
        case DNSCategory::adsTrackers:
            return "ads_trackers";
        case DNSCategory::malwarePhishing:
            return "malware_phishing";
        case DNSCategory::telemetry:
            return "telemetry";
    }
    // Reached only by a value outside the declared cases. The switch has no default, so a compiler
    // can warn when a new case lacks its id.
    return "";
}

std::optional<DNSCategory> dnsCategory(std::string_view raw) {
    // A category left out of kAllDNSCategories is not found here, even when rawValue knows its id.
    for (DNSCategory category : kAllDNSCategories) {
        if (rawValue(category) == raw) return category;
    }
    return std::nullopt;
}

std::string_view displayName(DNSCategory category) {
    switch (category) {
        case DNSCategory::adsTrackers:
            return "Ads and trackers";
        case DNSCategory::malwarePhishing:
            return "Malware and phishing";
        case DNSCategory::telemetry:
            return "Telemetry";
    }
    return "";
}

std::string_view description(DNSCategory category) {
    switch (category) {
        case DNSCategory::adsTrackers:
            return "Advertising networks and cross-site trackers.";
        case DNSCategory::malwarePhishing:
            return "Known malware, phishing and command-and-control domains from published "
                   "threat feeds.";
        case DNSCategory::telemetry:
            return "Usage reporting from apps and operating systems. Not malicious: some apps use "
                   "it for updates, licensing or crash reports, so blocking it can break things.";
    }
    return "";
}

std::string listDisplayName(std::string_view listID) {
    // "ads_trackers" gives "Ads and trackers"; an id such as "custom" comes back unchanged.
    if (auto category = dnsCategory(listID)) return std::string(displayName(*category));
    return std::string(listID);
}

}  // namespace velmora
