#pragma once
// Where the maker's portal lives and which key signs its DNS manifest. The build fixes them
// (CMake cache settings VELMORA_PORTAL_HOST, VELMORA_WEB_DOMAIN, VELMORA_DNS_MANIFEST_KEY);
// tests make their own to point the app at a local server and a key of their own.

#include <map>
#include <string>

namespace velmora {

struct PortalSettings {
    // Host (and optional ":port") of the manifest and of the default notices document.
    std::string portalHost;
    // Downloads are trusted only on this domain or its subdomains; the portal lies within it.
    std::string webDomain;
    // Key id → Ed25519 public key as standard base64 text (32 bytes, 44 characters).
    std::map<std::string, std::string> manifestKeys;

    // "https://" + portal host + "/api/firewall/v1/dns/manifest"
    std::string manifestURL() const;
    // "https://" + portal host + "/api/firewall/v1/dns/notices.txt"
    std::string defaultNoticesURL() const;

    // The settings this build was made with (made once, on first use).
    static const PortalSettings& build();
};

}  // namespace velmora
