#include "filter/engine/HostNames.hpp"

#include <gtest/gtest.h>

#include "filter/engine/UnicodeText.hpp"

namespace velmora {
namespace {

TEST(NormalizeHost, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Www.Example.COM..  ", "www.example.com"},
        {"\tmail.example.org.\r\n", "mail.example.org"},
        {"...", ""},
        {" . ", ""},
        {"", ""},
        {"a b.com", "a b.com"},  // inner spaces stay (validation rejects them)
        {"\xC2\xA0host.example\xE3\x80\x80", "host.example"},  // no-break and ideographic space
        {"\xC3\x89"
         "COLE.FR",
         "\xC3\xA9"
         "cole.fr"},  // É becomes é
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0.\xD0\xA0\xD0\xA4",
         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84"},  // ПРИМЕР.РФ
        {"bad\xFFname", "bad\xEF\xBF\xBDname"},  // invalid UTF-8 becomes U+FFFD
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizeHost(in), out) << in;
}

TEST(HostMatchesDomain, Table) {
    struct Case {
        const char* host;
        const char* domain;
        bool matches;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"WWW.Example.com.", " example.COM ", true},
        {"a.b.example.com", "example.com", true},
        {"badexample.com", "example.com", false},
        {"example.com", "www.example.com", false},
        {"com", "example.com", false},
        {"example.com", ".", false},
        {"example.com", "", false},
        {"", "", false},
        {".example.com", "example.com", true},  // "." then the domain
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostMatchesDomain(c.host, c.domain), c.matches) << c.host << " / " << c.domain;
    }
}

TEST(HostNames, NormalizedASCIITestSeesEveryPosition) {
    // The test reads eight bytes at a time: a byte that disqualifies a host is found at every
    // position, and the neighbours of the upper-case letters are no upper-case letters.
    for (std::size_t length = 1; length <= 20; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string host(length, 'a');
            for (int c : {0x41, 0x4D, 0x5A, 0x80, 0xC3, 0xFF}) {  // A, M, Z, non-ASCII
                host[at] = static_cast<char>(c);
                EXPECT_FALSE(isNormalizedASCIIHost(host)) << length << " " << at << " " << c;
            }
            for (char c : {'@', '[', 'a', 'z', '-', '0'}) {
                host[at] = c;
                EXPECT_TRUE(isNormalizedASCIIHost(host)) << length << " " << at << " " << c;
            }
        }
    }
    EXPECT_TRUE(isNormalizedASCIIHost(""));
    EXPECT_FALSE(isNormalizedASCIIHost("example.com."));
    EXPECT_FALSE(isNormalizedASCIIHost(" example.com"));
}

TEST(UnicodeText, ReplacesEachMaximalInvalidPart) {
    // A lone continuation byte, a cut-short three-byte sequence, an overlong form, a surrogate.
    EXPECT_EQ(lowercasedUTF8("\x80"
                             "A"),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(lowercasedUTF8("\xE2\x82"
                             "B"),
              "\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(lowercasedUTF8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(lowercasedUTF8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(lowercasedUTF8("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(lowercasedUTF8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");  // valid, no case
    EXPECT_EQ(trimWhitespaceAndNewlines("\xE2\x80\xA8 x \xC2\x85"), "x");
    EXPECT_EQ(trimWhitespaceAndNewlines("x\xA0"), "x\xA0");  // a stray byte is no space
}

}  // namespace
}  // namespace velmora
