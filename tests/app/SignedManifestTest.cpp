/*
 * Checks the steps a signed list manifest passes before its lists are accepted: strict base64, a
 * three-part token with its header and signature, the rules of the payload, and the address of
 * each list. The fixture's signer makes the tokens and also supplies the settings to verify them
 * with, so a test can spoil one thing and keep the rest valid. A broken token, header or payload
 * rule makes verify() return nothing, while a list with a bad field is dropped and the others
 * stay. The time is a fixed constant, so expiry does not depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include "app/core/Base64.hpp"
#include "app/core/DNSCategory.hpp"
#include "app/core/SignedManifest.hpp"
#include "support/ManifestSigner.hpp"

namespace velmora {
namespace {

using nlohmann::json;
using testing::base64;
using testing::listElement;
using testing::ManifestSigner;
using testing::manifestPayload;

// Sixty-four lower-case hex digits, the form a list's digest must have; 63 and 65 digits are
// refused further down.
const std::string kDigest(64, 'a');
const Date kNow{1'800'000'000};

TEST(Base64, StrictDecoding) {
    EXPECT_EQ(decodeBase64("aGk="), "hi");
    EXPECT_EQ(decodeBase64URL("aGk"), "hi");
    EXPECT_EQ(decodeBase64URL("aGk="), "hi") << "padding kept";
    // The URL alphabet writes - and _ where the standard one has + and /, so both spellings must
    // give the same bytes.
    EXPECT_EQ(decodeBase64URL("-_-_"), decodeBase64("+/+/"));
    EXPECT_EQ(decodeBase64URL("+/+/"), decodeBase64("+/+/")) << "the standard alphabet too";
    // "aGl=" differs from the good "aGk=" only in bits that decoding throws away: k is 36, ending
    // in 00, and l is 37, ending in 01. Those bits must be zero. A lone "a" carries six bits, too
    // few for a byte.
    for (const char* bad : {"aG k", "aGk\n", "a", "aG=k", "aGl=", "a===", "aGk*"}) {
        EXPECT_EQ(decodeBase64URL(bad), std::nullopt) << bad;
    }
}

class ManifestTest : public ::testing::Test {
  protected:
    // Signs whatever it is given, so a changed payload or header still has a matching signature
    // and a refusal comes from the rule under test.
    std::optional<DNSManifest> verify(const json& payload, const json& head = ManifestSigner::header()) {
        return DNSManifest::verify(signer.sign(payload, head), settings, kNow);
    }
    json oneList() { return json::array({listElement("ads_trackers", "https://lists.velmora.test/ads.gz", kDigest)}); }

    ManifestSigner signer;
    // Taken from the signer, which therefore has to be declared first.
    PortalSettings settings = signer.settings();
};

TEST_F(ManifestTest, AGoodManifestGivesItsLists) {
    json payload = manifestPayload(7, oneList());
    payload["notices_url"] = "https://velmora.test/notices.txt";
    payload["generated_at"] = 1700000000.5;
    payload["match"] = "suffix";
    // A count with a fraction is cut, not rounded: 12.9 is read as 12.
    payload["lists"][0]["entries"] = 12.9;
    auto manifest = verify(payload);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, 7);
    EXPECT_EQ(manifest->noticesURL, "https://velmora.test/notices.txt");
    EXPECT_EQ(manifest->generatedAt, Date{1700000000.5});
    ASSERT_EQ(manifest->lists.size(), 1u);
    EXPECT_EQ(manifest->lists[0].id, "ads_trackers");
    EXPECT_EQ(manifest->lists[0].entries, 12);
}

TEST_F(ManifestTest, TokenForms) {
    const std::string token = signer.sign(manifestPayload(1, oneList()));
    // Each dot ends one part, and what follows the last dot is added after the loop, so a token
    // with two dots gives three parts.
    const auto parts = [&] {
        std::vector<std::string> out;
        std::size_t start = 0, dot;
        while ((dot = token.find('.', start)) != std::string::npos) {
            out.push_back(token.substr(start, dot - start));
            start = dot + 1;
        }
        out.push_back(token.substr(start));
        return out;
    }();
    ASSERT_EQ(parts.size(), 3u);
    struct Case {
        const char* what;
        std::string token;
        bool accepted;
    };
    std::string brokenLine = token;
    // The dot sits at index parts[0].size(), so the break lands after the fourth character of the
    // payload.
    brokenLine.insert(parts[0].size() + 5, "\n");
    std::string badSignature = token;
    // Turns an 'A' into 'B' and anything else into 'A', so the signature is sure to differ while
    // its length stays the same.
    badSignature[badSignature.size() - 3] = badSignature[badSignature.size() - 3] == 'A' ? 'B' : 'A';
    // White space around the whole token is forgiven, but not inside it. The empty payload is
    // properly signed, so it is refused for being empty and not for its signature.
    const Case cases[] = {
        {"as made", token, true},
        {"trailing line break and spaces", " " + token + "\r\n", true},
        {"line break inside a part", brokenLine, false},
        {"four parts", token + ".x", false},
        {"two parts", parts[0] + "." + parts[1], false},
        {"empty payload", signer.signParts(parts[0], ""), false},
        {"bad signature", badSignature, false},
        {"signature of other text", parts[0] + "." + parts[1] + "." + parts[2].substr(0, parts[2].size() - 4) + "AAAA", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DNSManifest::verify(c.token, settings, kNow).has_value(), c.accepted) << c.what;
    }

    // Padded parts and the standard alphabet read as well as plain base64url.
    const std::string padded =
        signer.signParts(base64(ManifestSigner::header().dump(), false),
                         base64(manifestPayload(1, oneList()).dump(), false));
    EXPECT_TRUE(DNSManifest::verify(padded, settings, kNow));
}

TEST_F(ManifestTest, HeaderRules) {
    json head = ManifestSigner::header();
    EXPECT_TRUE(verify(manifestPayload(1, oneList()), head));
    // Each round spoils one member of a fresh copy of the good header. The key id fails both as an
    // unknown name and as a number.
    for (auto [member, value] : std::vector<std::pair<std::string, json>>{
             {"alg", "ES256"}, {"typ", "JWT"}, {"kid", "dns-2"}, {"kid", 1}}) {
        json changed = head;
        changed[member] = value;
        EXPECT_FALSE(verify(manifestPayload(1, oneList()), changed)) << member << "=" << value;
    }
    head.erase("kid");
    EXPECT_FALSE(verify(manifestPayload(1, oneList()), head));

    ManifestSigner other;  // a valid token of a key that is not ours
    EXPECT_FALSE(DNSManifest::verify(other.sign(manifestPayload(1, oneList())), settings, kNow));
    // The token is good here; only the stored key is spoiled, by being 31 bytes long.
    PortalSettings shortKey = settings;
    shortKey.manifestKeys["dns-1"] = base64(std::string(31, 'k'), false);
    EXPECT_FALSE(DNSManifest::verify(signer.sign(manifestPayload(1, oneList())), shortKey, kNow));
}

TEST_F(ManifestTest, PayloadRules) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool accepted;
    };
    // A version is cut to a whole number that must be at least 1 and fit a signed 64-bit integer:
    // 0.9 becomes 0 and fails, 2.7 passes, 2^63 is one too many. An entry count given as text is
    // let through, but a number out of range refuses the whole manifest. A match of another type
    // passes, while the string "exact" does not.
    const Case cases[] = {
        {"other audience", [](json& p) { p["aud"] = "net.velmoravpn.firewall"; }, false},
        {"no audience", [](json& p) { p.erase("aud"); }, false},
        {"version as text", [](json& p) { p["version"] = "3"; }, false},
        {"version 0", [](json& p) { p["version"] = 0; }, false},
        {"version 0.9", [](json& p) { p["version"] = 0.9; }, false},
        {"version 2.7", [](json& p) { p["version"] = 2.7; }, true},
        {"version beyond 64 bits", [](json& p) { p["version"] = 1e300; }, false},
        {"version 2^63", [](json& p) { p["version"] = 9223372036854775808u; }, false},
        {"version 2^63-1", [](json& p) { p["version"] = 9223372036854775807; }, true},
        {"entries beyond 64 bits", [](json& p) { p["lists"][0]["entries"] = -1e19; }, false},
        {"entries as text", [](json& p) { p["lists"][0]["entries"] = "12"; }, true},
        {"lists missing", [](json& p) { p.erase("lists"); }, false},
        {"lists an object", [](json& p) { p["lists"] = json::object(); }, false},
        {"a string among the lists", [](json& p) { p["lists"].push_back("x"); }, false},
        {"lists empty", [](json& p) { p["lists"] = json::array(); }, true},
        {"match a number", [](json& p) { p["match"] = 1; }, true},
        {"match exact", [](json& p) { p["match"] = "exact"; }, false},
        {"expired", [](json& p) { p["exp"] = kNow.secondsSince1970 - 1; }, false},
        {"expires later", [](json& p) { p["exp"] = kNow.secondsSince1970 + 60; }, true},
        {"expiry as text", [](json& p) { p["exp"] = "tomorrow"; }, false},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one change does not carry over into the next.
        json payload = manifestPayload(1, oneList());
        c.change(payload);
        EXPECT_EQ(verify(payload).has_value(), c.accepted) << c.what;
    }
    json payload = manifestPayload(1, oneList());
    payload["version"] = 2.7;
    // The table only shows that 2.7 is accepted; this shows that it is read as 2.
    EXPECT_EQ(verify(payload)->version, 2);
}

TEST_F(ManifestTest, ListElementsThatBreakTheirRulesAreDropped) {
    const std::string url = "https://lists.velmora.test/x.gz";
    // Nine elements go in and three come out: the first and the last two. An object with a bad
    // field costs only itself, unlike the bare string in the payload rules, which refuses
    // everything.
    json lists = json::array({
        listElement("ads_trackers", url, std::string(64, 'A')),          // kept, lower-cased
        listElement("Ads_trackers", url, kDigest),                       // not an id
        listElement("telemetry", "http://lists.velmora.test/x.gz", kDigest),
        listElement("telemetry", "https://evilvelmora.test/x.gz", kDigest),
        listElement("telemetry", url, std::string(63, 'a')),
        listElement("telemetry", url, std::string(65, 'a')),
        listElement("telemetry", url, std::string(63, 'a') + "g"),
        listElement("malware_phishing", url, kDigest),                   // kept
        listElement("malware_phishing", url, kDigest),                   // duplicates kept
    });
    json payload = manifestPayload(1, lists);
    payload["notices_url"] = "https://elsewhere.test/notices.txt";
    auto manifest = verify(payload);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->noticesURL, std::nullopt) << "an untrusted notices address is ignored";
    ASSERT_EQ(manifest->lists.size(), 3u);
    // The digest went in as 64 capital A's and comes back in lower case, so it can be compared as
    // plain text.
    EXPECT_EQ(manifest->lists[0].sha256, kDigest);
    EXPECT_EQ(manifest->lists[1].id, "malware_phishing");
}

// The host must be the domain itself or end in a dot and the domain, in any case of letters. That
// is why evilvelmora.test fails although its text ends the same way.
TEST(TrustedListURL, OnlyHTTPSOnTheWebDomainAndItsSubdomains) {
    struct Case {
        const char* url;
        bool trusted;
    };
    const Case cases[] = {
        {"https://velmora.test/a.gz", true},
        {"https://lists.velmora.test/a.gz", true},
        {"https://LISTS.Velmora.TEST/a.gz", true},
        {"https://a.b.velmora.test:8443/a.gz?x=1#f", true},
        {"https://lists.velmora.test:/a.gz", true},
        {"http://lists.velmora.test/a.gz", false},
        {"HTTPS://lists.velmora.test/a.gz", false},
        {"ftp://velmora.test/a.gz", false},
        {"file:///velmora.test/a.gz", false},
        {"https:velmora.test/a.gz", false},
        {"https://evilvelmora.test/a.gz", false},
        {"https://velmora.test.evil.test/a.gz", false},
        {"https://velmora.test./a.gz", false},
        {"https://velmora.test@evil.test/a.gz", false},
        {"https://user:pw@lists.velmora.test/a.gz", true},
        {"https://evil.test\\@velmora.test/a.gz", false},
        {"https://evil.test%2f.velmora.test/a.gz", false},
        {"https://lists.velmora.test:99999/a.gz", false},
        {"https://lists.velmora.test:8a/a.gz", false},
        {"https://lists.velmora.test /a.gz", false},
        {"https:///a.gz", false},
        {"", false},
        {"velmora.test", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTrustedListURL(c.url, "velmora.test"), c.trusted) << c.url;
    }
}

// Ids match exactly, so a capital letter or a trailing space makes one unknown. An id without a
// display name is shown as it stands.
TEST(DNSCategories, IdsAndNames) {
    EXPECT_EQ(kAllDNSCategories.front(), DNSCategory::adsTrackers);
    EXPECT_EQ(kAllDNSCategories.back(), DNSCategory::telemetry);
    EXPECT_EQ(dnsCategory("malware_phishing"), DNSCategory::malwarePhishing);
    EXPECT_EQ(dnsCategory("Telemetry"), std::nullopt);
    EXPECT_EQ(dnsCategory("telemetry "), std::nullopt);
    EXPECT_EQ(listDisplayName("ads_trackers"), "Ads and trackers");
    EXPECT_EQ(listDisplayName("custom"), "custom");
}

}  // namespace
}  // namespace velmora
