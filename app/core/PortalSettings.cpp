/*
 * Supplies the portal host, web domain and manifest key as compile-time values a build can
 * override, and builds the two HTTPS addresses from the host the settings object holds.
 */
#include "app/core/PortalSettings.hpp"

#ifndef VELMORA_PORTAL_HOST
#define VELMORA_PORTAL_HOST "portal.velmoravpn.net"
#endif
#ifndef VELMORA_WEB_DOMAIN
#define VELMORA_WEB_DOMAIN "velmoravpn.net"
#endif
#ifndef VELMORA_DNS_MANIFEST_KEY
#define VELMORA_DNS_MANIFEST_KEY ""
#endif

namespace velmora {

std::string PortalSettings::manifestURL() const {
    return "https://" + portalHost + "/api/firewall/v1/dns/manifest";
}

std::string PortalSettings::defaultNoticesURL() const {
    return "https://" + portalHost + "/api/firewall/v1/dns/notices.txt";
}

const PortalSettings& PortalSettings::build() {
    // The values follow the member order in the header; the two strings swapped would still
    // compile.
    static const PortalSettings settings{
        VELMORA_PORTAL_HOST, VELMORA_WEB_DOMAIN, {{"dns-1", VELMORA_DNS_MANIFEST_KEY}}};
    return settings;
}

}  // namespace velmora
