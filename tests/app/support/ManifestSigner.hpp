#pragma once
// Signed DNS manifests made by the tests with a key made at run time: the portal's side of the
// token format (base64url parts, EdDSA over "header.payload").

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "app/core/PortalSettings.hpp"
#include "platform/crypto/Crypto.hpp"

namespace velmora::testing {

inline std::string base64(std::string_view bytes, bool url) {
    static const char* standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const char* safe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const char* alphabet = url ? safe : standard;
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
        if (!url) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

class ManifestSigner {
  public:
    ManifestSigner() : keys_(generateEd25519KeyPair()) {}

    // Portal settings that trust this signer's key under "dns-1".
    PortalSettings settings(std::string portalHost = "portal.velmora.test",
                            std::string webDomain = "velmora.test") const {
        return {std::move(portalHost), std::move(webDomain),
                {{"dns-1", base64(keys_.publicKey, false)}}};
    }

    static nlohmann::json header() { return {{"alg", "EdDSA"}, {"typ", "dns-manifest"}, {"kid", "dns-1"}}; }

    // The token of any header and payload text, signed over exactly the parts written.
    std::string signParts(const std::string& headerPart, const std::string& payloadPart) const {
        const std::string signedPart = headerPart + "." + payloadPart;
        return signedPart + "." + base64(*ed25519Sign(keys_.privateKey, signedPart), true);
    }
    std::string sign(const nlohmann::json& payload, const nlohmann::json& head = header()) const {
        return signParts(base64(head.dump(), true), base64(payload.dump(), true));
    }

  private:
    Ed25519KeyPair keys_;
};

// A payload for the DNS audience with the given version and lists.
inline nlohmann::json manifestPayload(std::int64_t version, nlohmann::json lists) {
    return {{"aud", "net.velmoravpn.firewall.dns"}, {"version", version}, {"lists", std::move(lists)}};
}

inline nlohmann::json listElement(std::string id, std::string url, std::string sha256) {
    return {{"id", std::move(id)}, {"url", std::move(url)}, {"sha256", std::move(sha256)}};
}

}  // namespace velmora::testing
