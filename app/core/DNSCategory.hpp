#pragma once
// The three downloadable DNS blocklists. One string id names each of them everywhere: in the
// signed manifest, the updater's preference keys, the install call to the service, the
// service's list information and the user's DNS categories.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class DNSCategory { adsTrackers, malwarePhishing, telemetry };

// Every case in declared order.
inline constexpr std::array<DNSCategory, 3> kAllDNSCategories = {
    DNSCategory::adsTrackers, DNSCategory::malwarePhishing, DNSCategory::telemetry};

// The list id ("ads_trackers", ...).
std::string_view rawValue(DNSCategory category);
// The case whose list id is exactly `raw` (case-sensitive, no trimming), else nothing.
std::optional<DNSCategory> dnsCategory(std::string_view raw);
std::string_view displayName(DNSCategory category);
std::string_view description(DNSCategory category);

// The name under which the updater reports a list: the display name of its category, or the id
// itself when it names none.
std::string listDisplayName(std::string_view listID);

}  // namespace velmora
