/*
 * Checks how DNS replies become names for addresses, in two stages: reading the name and addresses
 * from a reply, and remembering them per process with a lifetime and a capacity. Replies are built
 * byte by byte, so malformed ones can be made by altering a good one. The current time is passed
 * in with every call, so expiry is tested without sleeping.
 */
#include <gtest/gtest.h>

#include "platform/flows/ResolvedNames.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

/// A response for `name` with a CNAME and then the given A/AAAA records (compressed names).
Bytes response(const std::string& name, const std::vector<Bytes>& addresses) {
    // The answer count is one more than the addresses because of the CNAME. It is written as a
    // single byte, so a caller may pass at most 254 addresses.
    Bytes m = {0x12, 0x34, 0x81, 0x80, 0, 1, 0, static_cast<std::uint8_t>(addresses.size() + 1),
               0,    0,    0,    0};
    std::size_t start = 0;
    // Writes each label behind its length byte. For "example.org" that is 7 and "example", then 3
    // and "org"; start then becomes 12, past the size of 11, and the loop ends.
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        m.push_back(static_cast<std::uint8_t>(dot - start));
        m.insert(m.end(), name.begin() + start, name.begin() + dot);
        start = dot + 1;
    }
    m.push_back(0);
    m.insert(m.end(), {0, 1, 0, 1});
    // CNAME answer: owner = question name (pointer to 12), target "cdn" + pointer.
    m.insert(m.end(), {0xc0, 12, 0, 5, 0, 1, 0, 0, 0, 60, 0, 6, 3, 'c', 'd', 'n', 0xc0, 12});
    for (const Bytes& a : addresses) {
        // Four bytes give record type 1 (A), any other size type 28 (AAAA); the last byte is the
        // length of the address that follows.
        m.insert(m.end(), {0xc0, 12, 0, static_cast<std::uint8_t>(a.size() == 4 ? 1 : 28), 0, 1, 0,
                           0, 0, 60, 0, static_cast<std::uint8_t>(a.size())});
        m.insert(m.end(), a.begin(), a.end());
    }
    return m;
}

TEST(ResolvedNames, ReadsTheQuestionNameAndEveryAddress) {
    Bytes v6(16, 0);
    v6[0] = 0x20, v6[1] = 0x01, v6[2] = 0x0d, v6[3] = 0xb8, v6[15] = 1;
    auto answer = readAnswerAddresses(response("WWW.Example.org", {{192, 0, 2, 7}, v6}));
    ASSERT_TRUE(answer);
    // The name was put in with capitals, so reading it must also lower its case.
    EXPECT_EQ(answer->name, "www.example.org");
    EXPECT_EQ(answer->addresses, (std::vector<std::string>{"192.0.2.7", "2001:db8::1"}));

    Bytes truncated = response("example.org", {{192, 0, 2, 7}});
    // The last record still announces four address bytes but only two remain.
    truncated.resize(truncated.size() - 2);
    EXPECT_FALSE(readAnswerAddresses(truncated));
    Bytes query = response("example.org", {});
    query[2] = 0x01;  // QR bit clear: a query
    EXPECT_FALSE(readAnswerAddresses(query));
    // The question name at offset 12 is a pointer to offset 12, itself. The reader must give up
    // here, since following it would never end.
    Bytes loop = {0, 0, 0x80, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xc0, 12, 0, 1, 0, 1};
    EXPECT_FALSE(readAnswerAddresses(loop));
}

TEST(ResolvedNames, NamesArePerProcessAndExpire) {
    ResolvedNames names(60s, 100);
    auto t0 = ResolvedNames::Clock::time_point{} + 1000s;
    names.learnReply(42, response("example.org", {{192, 0, 2, 7}}), t0);
    EXPECT_EQ(names.nameFor(42, "192.0.2.7", t0 + 59s), "example.org");
    EXPECT_EQ(names.nameFor(43, "192.0.2.7", t0), std::nullopt);
    EXPECT_EQ(names.nameFor(42, "192.0.2.8", t0), std::nullopt);
    EXPECT_EQ(names.nameFor(42, "192.0.2.7", t0 + 61s), std::nullopt);

    // The newer reply replaces the name and restarts the lifetime: at t0 + 61s it is 31 seconds
    // old, while the first would have expired.
    names.learnReply(42, response("other.example", {{192, 0, 2, 7}}), t0 + 30s);
    EXPECT_EQ(names.nameFor(42, "192.0.2.7", t0 + 61s), "other.example");
}

TEST(ResolvedNames, KeepsOnlyTheNewestEntriesWithinCapacity) {
    ResolvedNames names(600s, 3);
    auto t = ResolvedNames::Clock::time_point{} + 1000s;
    // Fifty refreshes of one address, the last at t + 49s. At t + 100s that entry is 51 seconds
    // old, far below the 600 allowed, so its absence below comes from the capacity of 3 and not
    // from expiry.
    for (int i = 0; i < 50; ++i)
        names.learn(1, "192.0.2.1", "refreshed", t + std::chrono::seconds(i));
    for (int i = 0; i < 3; ++i)
        names.learn(2, "192.0.2." + std::to_string(i), "n" + std::to_string(i), t + 100s);
    EXPECT_EQ(names.nameFor(1, "192.0.2.1", t + 100s), std::nullopt);  // the oldest went first
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(names.nameFor(2, "192.0.2." + std::to_string(i), t + 100s),
                  "n" + std::to_string(i));
}

}  // namespace
}  // namespace velmora
