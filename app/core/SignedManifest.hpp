#pragma once
// The portal's signed DNS manifest: a compact JSON Web Signature (EdDSA over Ed25519) whose
// payload names the blocklists, where to download each, its SHA-256 digest and a version.
// Pure functions of their arguments; none reports why it failed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/PortalSettings.hpp"
#include "model/Date.hpp"

namespace velmora {

namespace SignedToken {
// The token's (header, payload) objects when it has three base64url parts, its header names a
// key of `keys` by "kid", and the signature over "part1.part2" verifies with that key.
std::optional<std::pair<nlohmann::json, nlohmann::json>> verify(
    std::string_view token, const std::map<std::string, std::string>& keys);
}  // namespace SignedToken

struct DNSManifest {
    struct List {
        std::string id;
        std::string url;
        std::string sha256;  // 64 lower-case hexadecimal digits
        std::optional<std::int64_t> entries;
    };

    std::int64_t version = 0;
    std::optional<Date> generatedAt;
    std::optional<std::string> noticesURL;
    std::vector<List> lists;  // payload order, duplicates included

    // A manifest from a token signed with one of the settings' keys, for the DNS audience, not
    // expired at `now`; nothing when the token or its payload breaks a rule.
    static std::optional<DNSManifest> verify(std::string_view token,
                                             const PortalSettings& settings, Date now);
    // One element of "lists"; nothing when it breaks its rules (the manifest drops it).
    // `refused` is set when a number in it is out of range, which refuses the whole manifest.
    static std::optional<List> parseList(const nlohmann::json& element,
                                         std::string_view webDomain, bool* refused = nullptr);
};

// True for an "https" address whose host is the web domain or one of its subdomains.
bool isTrustedListURL(std::string_view url, std::string_view webDomain);

}  // namespace velmora
