/*
 * Checks how addresses are parsed, written, classified and compared with prefixes, first against
 * tables and then against the system's own conversions. Most tables go from text through
 * IPAddress::parse and compare what text(), scope() or matches() makes of the result. One rule
 * runs through all of it: an IPv6 address that maps an IPv4 one becomes plain IPv4 on parsing, so
 * it has four bytes, IPv4 scope and IPv4 prefixes. The comparison with the system needs a special
 * case for the same reason.
 */
#include "filter/engine/IPAddress.hpp"

#include <arpa/inet.h>  // the system's own conversions, as the reference for ours

#include <gtest/gtest.h>

#include <random>

namespace velmora {
namespace {

// Gives nothing for a refused text, so a single comparison covers both whether a text is accepted
// and how it is written back.
std::optional<std::string> parsedText(std::string_view text) {
    auto address = IPAddress::parse(text);
    if (!address) return std::nullopt;
    return address->text();
}

TEST(IPAddress, ParsesTheWrittenForms) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"192.168.1.2", "192.168.1.2"},
        {"  \t10.0.0.1\t ", "10.0.0.1"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {" [fe80::1%en0] ", "fe80::1"},
        {"[2001:DB8::A]", "2001:db8::a"},
        {"::ffff:192.168.1.2", "192.168.1.2"},
        {"::FFFF:c0a8:0102", "192.168.1.2"},
        {"::1", "::1"},
        {"::", "::"},
        {"1::", "1::"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
        {"::1.2.3.4", "::1.2.3.4"},
        {"64:ff9b::1.2.3.4", "64:ff9b::102:304"},
        {"", std::nullopt},
        {"[]", std::nullopt},
        {"\n10.0.0.1", std::nullopt},  // line breaks are not trimmed
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {"1.2.3.4/8", std::nullopt},
        {"1:2:3:4:5:6:7:8:9", std::nullopt},
        {"1:2:3:4:5:6:7::8", std::nullopt},  // "::" must stand for at least one group
        {":1::2", std::nullopt},
        {"1::2::3", std::nullopt},
        {"1:", std::nullopt},
        {"12345::", std::nullopt},
        {"::g", std::nullopt},
        {"::1.2.3", std::nullopt},
        {"1:2:3:4:5:6:7:1.2.3.4", std::nullopt},
        {"fe80::1%", "fe80::1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsedText(c.text), c.expected) << "'" << c.text << "'";
    }
    // The length is given because a plain C string would end at the NUL and leave a valid 1.2.3.4.
    EXPECT_FALSE(IPAddress::parse(std::string_view("1.2.3.4\0", 8)));  // an embedded NUL
}

TEST(IPAddress, FamiliesEqualityAndHash) {
    const auto mapped = IPAddress::parse("::ffff:10.1.2.3");
    const auto plain = IPAddress::parse("10.1.2.3");
    ASSERT_TRUE(mapped && plain);
    EXPECT_TRUE(mapped->isV4());
    EXPECT_EQ(*mapped, *plain);
    // Equal addresses need equal hashes, or a hash table could miss one that was stored in the
    // other form.
    EXPECT_EQ(std::hash<IPAddress>{}(*mapped), std::hash<IPAddress>{}(*plain));
    EXPECT_EQ(plain->bytes().size(), 4u);
    // 0a01:0203 holds the bytes 10, 1, 2, 3, but without the ffff group before them the address is
    // not a mapped one and stays IPv6.
    const auto six = IPAddress::parse("::a01:203");  // the same bytes at the end, IPv6
    ASSERT_TRUE(six);
    EXPECT_NE(*six, *plain);
    EXPECT_EQ(six->bytes().size(), 16u);
}

// Our parser and text form against the system's inet_pton and inet_ntop.
TEST(IPAddress, AgreesWithTheSystemConversions) {
    // The fixed seed makes every run try the same texts, so a failure can be repeated.
    std::mt19937 rng(7);
    // Leaves out spaces, brackets and %, which our parser accepts around an address and inet_pton
    // does not. The x is never valid and adds texts that both must refuse.
    const std::string alphabet = "0123456789abcdefABCDEF:.x";
    // Forms that random characters would seldom hit: zero runs at either end, two runs of
    // different length, and dotted tails.
    std::vector<std::string> texts = {"::",
                                      "1::",
                                      "::1:2",
                                      "0:0:1::",
                                      "1:0:0:1:0:0:0:1",
                                      "::0.0.0.1",
                                      "::ffff:0:1.2.3.4",
                                      "0::0:1.2.3.4"};
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        const int n = 1 + static_cast<int>(rng() % 20);
        for (int k = 0; k < n; ++k) t.push_back(alphabet[rng() % alphabet.size()]);
        texts.push_back(t);
    }
    for (int i = 0; i < 5000; ++i) {  // random byte patterns with zero runs, through ntop
        std::array<std::uint8_t, 16> b{};
        // About two bytes in three are zero, which makes runs of zero groups common enough to test
        // how they are shortened.
        for (auto& x : b) x = (rng() % 3 == 0) ? static_cast<std::uint8_t>(rng()) : 0;
        char buf[INET6_ADDRSTRLEN];
        ASSERT_TRUE(inet_ntop(AF_INET6, b.data(), buf, sizeof buf));
        texts.emplace_back(buf);
        // Checks writing on its own; the text also joins the list, so the parser has to read it
        // back below.
        EXPECT_EQ(ipv6Text(b), buf);
    }
    for (const auto& t : texts) {
        std::uint8_t v4[4], v6[16];
        // IPv6 is tried only when IPv4 fails, and each buffer is filled only on success, so the
        // code below reads the one whose flag is set.
        const bool sys4 = inet_pton(AF_INET, t.c_str(), v4) == 1;
        const bool sys6 = !sys4 && inet_pton(AF_INET6, t.c_str(), v6) == 1;
        const auto ours = IPAddress::parse(t);
        // Stops the test on a disagreement, because the branches below use the parsed address
        // without checking it again.
        ASSERT_EQ(ours.has_value(), sys4 || sys6) << t;
        if (sys4) {
            ASSERT_TRUE(ours->isV4()) << t;
            EXPECT_TRUE(std::equal(v4, v4 + 4, ours->bytes().begin())) << t;
        } else if (sys6 && ours->isV6()) {
            EXPECT_TRUE(std::equal(v6, v6 + 16, ours->bytes().begin())) << t;
        } else if (sys6) {
            // The system keeps all 16 bytes of a mapped address while ours has 4, so only those
            // from offset 12 on are compared.
            EXPECT_TRUE(std::equal(v6 + 12, v6 + 16, ours->bytes().begin())) << t;  // mapped
        }
    }
}

TEST(IPAddress, Scope) {
    const std::pair<const char*, NetScope> cases[] = {
        {" [fe80::1%en0] ", NetScope::localNetwork},
        {"::ffff:192.168.1.2", NetScope::localNetwork},
        {"10.0.0.1", NetScope::localNetwork},
        {"100.63.255.255", NetScope::internet},
        {"100.64.0.0", NetScope::localNetwork},
        {"100.127.255.255", NetScope::localNetwork},
        {"100.128.0.0", NetScope::internet},
        {"172.15.0.1", NetScope::internet},
        {"172.16.0.1", NetScope::localNetwork},
        {"172.31.255.255", NetScope::localNetwork},
        {"172.32.0.1", NetScope::internet},
        {"169.254.1.1", NetScope::localNetwork},
        {"169.253.1.1", NetScope::internet},
        {"192.168.0.1", NetScope::localNetwork},
        {"192.169.0.1", NetScope::internet},
        {"255.255.255.255", NetScope::multicast},
        {"239.255.255.250", NetScope::multicast},
        {"224.0.0.1", NetScope::multicast},
        {"240.0.0.1", NetScope::internet},
        {"0.0.0.0", NetScope::unknown},
        {"0.0.0.1", NetScope::internet},
        {"::", NetScope::unknown},
        {"::1", NetScope::loopback},
        {"127.0.0.2", NetScope::loopback},
        {"fec0::1", NetScope::internet},
        {"fe80::1", NetScope::localNetwork},
        {"febf::1", NetScope::localNetwork},
        {"fd12::1", NetScope::localNetwork},
        {"fc00::1", NetScope::localNetwork},
        {"ff02::1", NetScope::multicast},
        {"2001:4860:4860::8888", NetScope::internet},
        {"::2", NetScope::internet},
    };
    for (const auto& [text, scope] : cases) {
        const auto address = IPAddress::parse(text);
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(address->scope(), scope) << text;
    }
}

TEST(IPAddress, PrefixMatching) {
    // Takes the result without a check, so it suits only literals that are known to parse.
    auto a = [](const char* t) { return *IPAddress::parse(t); };
    EXPECT_TRUE(a("10.1.2.3").matches(a("10.0.0.0"), 8));
    EXPECT_FALSE(a("10.1.2.3").matches(a("10.0.0.0"), 16));
    // A /15 leaves out the lowest bit of the second byte: 1 and 0 then agree, while 2 in the next
    // row still differs. With /16 above that bit counts, and 1 no longer matches 0.
    EXPECT_TRUE(a("10.1.2.3").matches(a("10.0.0.0"), 15));  // 10.0/15 holds 10.1
    EXPECT_FALSE(a("10.2.2.3").matches(a("10.0.0.0"), 15));
    // A /27 keeps the top three bits of the last byte: 200 and 192 both give 192, but 160 gives
    // 160.
    EXPECT_TRUE(a("192.168.1.200").matches(a("192.168.1.192"), 27));
    EXPECT_FALSE(a("192.168.1.200").matches(a("192.168.1.160"), 27));
    // The family is compared first, so even a prefix of 0, which matches any address of the same
    // family, fails here.
    EXPECT_FALSE(a("10.1.2.3").matches(a("::a01:203"), 0));  // families differ
    EXPECT_TRUE(a("1.2.3.4").matches(a("9.9.9.9"), 0));
    // A negative prefix behaves like 0 and compares no bits.
    EXPECT_TRUE(a("1.2.3.4").matches(a("9.9.9.9"), -5));
    EXPECT_TRUE(a("2001:db8::1").matches(a("2001:db8::"), 32));
    EXPECT_FALSE(a("2001:db9::1").matches(a("2001:db8::"), 32));
    EXPECT_TRUE(a("2001:db8::1").matches(a("2001:db8::1"), 128));
    // A prefix longer than the address compares the whole address and reads nothing beyond it.
    EXPECT_TRUE(a("10.1.2.3").matches(a("10.1.2.3"), 33));
    // The length is cut to the 32 bits there are, and the last byte still has to agree.
    EXPECT_FALSE(a("10.1.2.3").matches(a("10.1.2.4"), 1000));
    EXPECT_TRUE(a("::1").matches(a("::1"), 129));
}

TEST(ParseCIDR, Table) {
    // The prefix is compared only when an address is expected; the 0 in refused rows just fills
    // the field.
    struct Case {
        const char* text;
        std::optional<std::string> address;
        int prefix;
    };
    // Without a slash the prefix covers the whole address, 32 or 128 bits. A plus sign, leading
    // zeros and -0 are accepted, but a space, a missing number or one too large to hold is
    // refused. For a mapped address the prefix counts IPv4 bits, so /8 stays 8 and is not reduced
    // by the 96 bits in front.
    const Case cases[] = {
        {"10.0.0.0/8", "10.0.0.0", 8},
        {"10.0.0.0", "10.0.0.0", 32},
        {"2001:db8::", "2001:db8::", 128},
        {"2001:db8::/32", "2001:db8::", 32},
        {"2001:db8::/128", "2001:db8::", 128},
        {"10.0.0.0/+8", "10.0.0.0", 8},
        {"10.0.0.0/-0", "10.0.0.0", 0},
        {"10.0.0.0/0", "10.0.0.0", 0},
        {"10.0.0.0/032", "10.0.0.0", 32},
        {"::ffff:10.0.0.0/8", "10.0.0.0", 8},
        {"2001:db8::/129", std::nullopt, 0},
        {"10.0.0.0/33", std::nullopt, 0},
        {"10.0.0.0/", std::nullopt, 0},
        {"/8", std::nullopt, 0},
        {"10.0.0.0/x", std::nullopt, 0},
        {"10.0.0.0/8/1", std::nullopt, 0},
        {"10.0.0.0/ 8", std::nullopt, 0},
        {"10.0.0.0/-8", std::nullopt, 0},
        {"10.0.0.0/+", std::nullopt, 0},
        {"10.0.0.0/99999999999999999999999", std::nullopt, 0},
        {"nonsense/8", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto range = parseCIDR(c.text);
        ASSERT_EQ(range.has_value(), c.address.has_value()) << c.text;
        // The check above has already shown that a refusal was expected, so there is nothing left
        // to compare.
        if (!range) continue;
        EXPECT_EQ(range->address.text(), *c.address) << c.text;
        EXPECT_EQ(range->prefix, c.prefix) << c.text;
    }
}

}  // namespace
}  // namespace velmora
