/*
 * Checks a three-part signed token and turns its payload into a DNS manifest. SignedToken::verify
 * splits the text, finds the key by the header's kid and checks the signature before it decodes
 * the payload. DNSManifest::verify then checks the fields and hands the list elements to
 * parseList. A list that breaks its rules is dropped alone, but an out-of-range entry count
 * refuses the whole manifest. List and notices addresses both pass through isTrustedListURL.
 */
#include "app/core/SignedManifest.hpp"

#include <cctype>
#include <cmath>
#include <limits>

#include "app/core/Base64.hpp"
#include "app/core/DNSCategory.hpp"
#include "app/core/WebAddress.hpp"
#include "platform/crypto/Crypto.hpp"

namespace velmora {
namespace {

using nlohmann::json;

// Compares with fixed characters, so the locale has no say and a negative char needs no cast,
// unlike with std::isspace.
bool isTokenSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isTokenSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTokenSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A JSON object from a base64url part; nothing when either step fails.
std::optional<json> decodeObject(std::string_view part) {
    auto bytes = decodeBase64URL(part);
    if (!bytes) return std::nullopt;
    // Without exceptions a parse failure gives a discarded value, which is not an object, so the
    // next check covers it too.
    json value = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

// The pointer leads into the object, which must outlive it. A member whose value is JSON null
// still gives a non-null pointer.
const json* member(const json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool isString(const json* value, std::string_view expected) {
    return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// The integer part of a JSON number, checked to fit a 64-bit signed integer before it is
// converted; nothing when it does not (a number beyond that range is not a usable count).
enum class IntegerPart { ok, notANumber, outOfRange };
// Writes to out only when the result is ok. A fraction is cut towards zero: 12.9 gives 12 and
// -12.9 gives -12.
IntegerPart integerPart(const json& value, std::int64_t& out) {
    // The library counts unsigned numbers as integers too, so they are kept out here and
    // range-checked below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        out = value.get<std::int64_t>();
        return IntegerPart::ok;
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return IntegerPart::outOfRange;
        }
        out = static_cast<std::int64_t>(u);
        return IntegerPart::ok;
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or above it, or below -2^63, does not fit.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
            return IntegerPart::outOfRange;
        }
        out = static_cast<std::int64_t>(d);
        return IntegerPart::ok;
    }
    return IntegerPart::notANumber;
}

// Lower-cases the digest in place before judging it, so a list given with upper-case digits passes
// and is stored in lower case.
bool isLowerHexDigest(std::string& digest) {
    for (char& c : digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (digest.size() != 64) return false;
    for (char c : digest) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

namespace SignedToken {

std::optional<std::pair<json, json>> verify(std::string_view token,
                                            const std::map<std::string, std::string>& keys) {
    token = trimmed(token);
    const std::size_t first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = token.find('.', first + 1);
    // Exactly two dots are allowed, so both "a.b" and "a.b.c.d" are refused.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view headerPart = token.substr(0, first);
    // For "aa.bbb.c" first is 2 and second is 6, so the payload part is the 3 characters from
    // position 3.
    const std::string_view payloadPart = token.substr(first + 1, second - first - 1);
    const std::string_view signaturePart = token.substr(second + 1);

    auto header = decodeObject(headerPart);
    if (!header) return std::nullopt;
    // The header is read before the signature is checked because it names the key; it can only
    // pick among the keys the caller gave.
    const json* kid = member(*header, "kid");
    if (!kid || !kid->is_string()) return std::nullopt;
    auto key = keys.find(kid->get<std::string>());
    if (key == keys.end()) return std::nullopt;
    auto publicKey = decodeBase64(key->second);
    // An Ed25519 public key is 32 bytes long. The keys are in plain base64, while the token's
    // parts are base64url.
    if (!publicKey || publicKey->size() != 32) return std::nullopt;

    auto signature = decodeBase64URL(signaturePart);
    if (!signature) return std::nullopt;
    // The signature covers the encoded parts with the dot between them, so the text is taken as
    // received and not rebuilt from the decoded JSON.
    const std::string_view signedPart = token.substr(0, second);
    if (!ed25519Verify(*publicKey, signedPart, *signature)) return std::nullopt;

    auto payload = decodeObject(payloadPart);
    if (!payload) return std::nullopt;
    return std::make_pair(std::move(*header), std::move(*payload));
}

}  // namespace SignedToken

std::optional<DNSManifest> DNSManifest::verify(std::string_view token,
                                               const PortalSettings& settings, Date now) {
    auto verified = SignedToken::verify(token, settings.manifestKeys);
    if (!verified) return std::nullopt;
    const auto& [header, payload] = *verified;
    // The header has no say in the algorithm, as the signature was already checked as Ed25519; a
    // token that states another one is refused.
    if (!isString(member(header, "alg"), "EdDSA")) return std::nullopt;
    if (!isString(member(header, "typ"), "dns-manifest")) return std::nullopt;
    if (!isString(member(payload, "aud"), "net.velmoravpn.firewall.dns")) return std::nullopt;

    // A signed token that states an expiry is no longer good after it.
    if (const json* exp = member(payload, "exp")) {
        // The expiry second itself counts as expired: 1000 at a time of 1000 is refused. So is an
        // expiry that is not a number.
        if (!exp->is_number() || exp->get<double>() <= now.secondsSince1970) return std::nullopt;
    }

    DNSManifest manifest;
    const json* version = member(payload, "version");
    // The fraction is cut before the lower bound is tested, so 2.7 is version 2 and 0.9 becomes 0
    // and is refused.
    if (!version || integerPart(*version, manifest.version) != IntegerPart::ok ||
        manifest.version < 1) {
        return std::nullopt;
    }

    const json* lists = member(payload, "lists");
    if (!lists || !lists->is_array()) return std::nullopt;
    // This pass comes first because parseList would merely drop an element that is not an object,
    // whereas here it refuses the manifest.
    for (const json& element : *lists) {
        if (!element.is_object()) return std::nullopt;
    }
    const json* match = member(payload, "match");
    if (match && match->is_string() && match->get_ref<const std::string&>() != "suffix") {
        return std::nullopt;
    }

    for (const json& element : *lists) {
        // Tells the two empty results of parseList apart: refused ends the whole manifest,
        // otherwise just this list is left out.
        bool refused = false;
        auto list = parseList(element, settings.webDomain, &refused);
        if (refused) return std::nullopt;
        if (list) manifest.lists.push_back(std::move(*list));
    }

    // A notices address that fails the check leaves the field empty and does not refuse the
    // manifest.
    if (const json* notices = member(payload, "notices_url");
        notices && notices->is_string() &&
        isTrustedListURL(notices->get_ref<const std::string&>(), settings.webDomain)) {
        manifest.noticesURL = notices->get<std::string>();
    }
    if (const json* generated = member(payload, "generated_at"); generated && generated->is_number()) {
        manifest.generatedAt = Date{generated->get<double>()};
    }
    return manifest;
}

std::optional<DNSManifest::List> DNSManifest::parseList(const json& element,
                                                        std::string_view webDomain,
                                                        bool* refused) {
    if (!element.is_object()) return std::nullopt;
    const json* id = member(element, "id");
    if (!id || !id->is_string() || !dnsCategory(id->get_ref<const std::string&>())) {
        return std::nullopt;
    }
    const json* url = member(element, "url");
    if (!url || !url->is_string() ||
        !isTrustedListURL(url->get_ref<const std::string&>(), webDomain)) {
        return std::nullopt;
    }
    const json* sha = member(element, "sha256");
    if (!sha || !sha->is_string()) return std::nullopt;
    List list{id->get<std::string>(), url->get<std::string>(), sha->get<std::string>(), {}};
    if (!isLowerHexDigest(list.sha256)) return std::nullopt;

    if (const json* entries = member(element, "entries"); entries && entries->is_number()) {
        std::int64_t count = 0;
        if (integerPart(*entries, count) == IntegerPart::outOfRange) {
            if (refused) *refused = true;
            return std::nullopt;
        }
        list.entries = count;
    }
    return list;
}

bool isTrustedListURL(std::string_view url, std::string_view webDomain) {
    auto address = parseWebAddress(url);
    if (!address || address->scheme != "https" || address->host.empty() || webDomain.empty()) {
        return false;
    }
    std::string domain;
    for (char c : webDomain) domain.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    const std::string& host = address->host;
    if (host == domain) return true;
    // With the domain "example.com", "dl.example.com" has the domain at position 3 and a dot at 2,
    // so it passes. "badexample.com" has a "d" at 2 and fails. The size test asks for at least one
    // character before that dot.
    return host.size() > domain.size() + 1 &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

}  // namespace velmora
