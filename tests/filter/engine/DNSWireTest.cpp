/*
 * Checks the DNS wire code on messages built byte by byte: reading questions, names and answer
 * addresses, and writing blocked and SERVFAIL replies. `Message` chains a header, names and raw
 * bytes without checking them, so the same builder makes valid and broken input. The reply tests
 * first parse a query and pass the result on together with the original bytes, because a reply
 * reuses the question from them. Broken input must end in an empty result and never in a read past
 * the end.
 */
#include "filter/engine/DNSWire.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds DNS messages for the tests: a header, then raw pieces.
struct Message {
    Bytes bytes;
    // Writes the 12-byte header. `flags` is the first flag byte and the second is 0. Of the
    // question and answer counts only the low byte is kept, so they must stay below 256; the
    // authority and additional counts are 0.
    Message(std::uint16_t id, std::uint8_t flags, std::uint16_t qd, std::uint16_t an) {
        bytes = {std::uint8_t(id >> 8),
                 std::uint8_t(id),
                 flags,
                 0,
                 0,
                 std::uint8_t(qd),
                 0,
                 std::uint8_t(an),
                 0,
                 0,
                 0,
                 0};
    }
    // Writes each label as a length byte and its letters, then a 0 that ends the name: {"a", "b"}
    // becomes 1 'a' 1 'b' 0. Labels must be shorter than 64 bytes, since higher length bytes do
    // not mean a plain label.
    Message& name(std::initializer_list<const char*> labels) {
        for (const char* l : labels) {
            bytes.push_back(static_cast<std::uint8_t>(std::char_traits<char>::length(l)));
            for (const char* p = l; *p; ++p) bytes.push_back(static_cast<std::uint8_t>(*p));
        }
        bytes.push_back(0);
        return *this;
    }
    // Appends bytes unchecked, which is how the tests make pointers, bad lengths and cut messages.
    Message& raw(std::initializer_list<std::uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    // Big-endian, as DNS requires: 28 becomes 0, 28.
    Message& u16(std::uint16_t v) { return raw({std::uint8_t(v >> 8), std::uint8_t(v)}); }
    // Adds only the type and class IN, so the name has to be written before it.
    Message& question(std::uint16_t type) { return u16(type).u16(1); }
    // An answer record whose owner is a pointer to offset 12.
    Message& record(std::uint16_t type, Bytes rdata) {
        // Owner pointer, type, class IN, a TTL of 60 seconds and the data length. The pointer
        // relies on the question's name starting right after the header. The answer count in the
        // header is not updated, so a test can make it disagree with the records.
        raw({0xC0, 0x0C}).u16(type).u16(1).raw({0, 0, 0, 60}).u16(std::uint16_t(rdata.size()));
        bytes.insert(bytes.end(), rdata.begin(), rdata.end());
        return *this;
    }
};

// The default flag byte 0x01 is RD, recursion desired.
Bytes query(const char* a, const char* b, std::uint16_t type, std::uint8_t flags = 0x01) {
    return Message(0xBEEF, flags, 1, 0).name({a, b}).question(type).bytes;
}

// Each row either gives a name with the offset where the question ends, or must be refused. For
// refused rows `questionEnd` is not compared.
TEST(DNSQuestion, ParsesOrRefuses) {
    struct Case {
        const char* what;
        Bytes message;
        std::optional<std::string> name;
        // Offset just past the class. For the root name that is 12 + 1 + 4 = 17.
        std::size_t questionEnd;
    };
    const Bytes www = query("WWW", "Example", 1);
    Bytes truncatedClass = www;
    truncatedClass.pop_back();
    // The pointer takes bytes 12 and 13, type and class run to 17, and the name it points to
    // starts at 18. The question therefore ends at 18, before the name's own bytes.
    Bytes pointerQuestion = Message(1, 0, 1, 0).raw({0xC0, 18}).question(1).name({"a", "b"}).bytes;
    const Case cases[] = {
        {"an ordinary query, lower-cased", www, "www.example", www.size()},
        {"11 bytes", Bytes(11, 0), std::nullopt, 0},
        {"QDCOUNT 0", Message(1, 0, 0, 0).name({"a"}).question(1).bytes, std::nullopt, 0},
        {"the root name", Message(1, 0, 1, 0).raw({0}).question(2).bytes, "", 17},
        {"a name that is a pointer", pointerQuestion, "a.b", 18},
        {"class cut short", truncatedClass, std::nullopt, 0},
        {"name without its end", Message(1, 0, 1, 0).raw({3, 'a', 'b', 'c'}).bytes, std::nullopt,
         0},
        {"label past the end", Message(1, 0, 1, 0).raw({9, 'a', 'b'}).bytes, std::nullopt, 0},
        {"length byte 0x40", Message(1, 0, 1, 0).raw({0x40, 0}).question(1).bytes, std::nullopt, 0},
        {"length byte 0x80", Message(1, 0, 1, 0).raw({0x80, 0}).question(1).bytes, std::nullopt, 0},
        {"pointer cut short", Message(1, 0, 1, 0).raw({0xC0}).bytes, std::nullopt, 0},
        {"pointer to itself", Message(1, 0, 1, 0).raw({0xC0, 12}).question(1).bytes, std::nullopt,
         0},
        {"pointers at each other", Message(1, 0, 1, 0).raw({0xC0, 14, 0xC0, 12}).question(1).bytes,
         std::nullopt, 0},
        {"pointer past the end", Message(1, 0, 1, 0).raw({0xFF, 0xFF}).question(1).bytes,
         std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto q = DNSQuestion::parse(c.message);
        ASSERT_EQ(q.has_value(), c.name.has_value()) << c.what;
        if (!q) continue;
        EXPECT_EQ(q->name, *c.name) << c.what;
        EXPECT_EQ(q->questionEnd, c.questionEnd) << c.what;
    }
    const auto q = DNSQuestion::parse(www);
    EXPECT_EQ(q->id, 0xBEEF);
    EXPECT_EQ(q->qtype, 1);
    EXPECT_EQ(q->qclass, 1);
}

TEST(ReadName, FollowsAtMostSixteenJumps) {
    // A chain of pointers, each to the next, ending in a name: 16 jumps succeed, 17 fail.
    auto chain = [](int jumps) {
        Bytes m(12, 0);
        for (int i = 0; i < jumps; ++i) {
            // Each pointer leads to the byte right after itself: the one at 12 points to 14. With
            // 16 jumps the last pointer is at 42 and the name at 44.
            const std::size_t next = m.size() + 2;
            // The top two bits mark a pointer; the remaining 14 bits hold the offset.
            m.push_back(static_cast<std::uint8_t>(0xC0 | (next >> 8)));
            m.push_back(static_cast<std::uint8_t>(next));
        }
        m.insert(m.end(), {1, 'x', 0});
        return m;
    };
    std::size_t offset = 12;
    EXPECT_EQ(readName(chain(16), offset), "x");
    EXPECT_EQ(offset, 14u);  // past the first pointer
    offset = 12;
    EXPECT_FALSE(readName(chain(17), offset));
    EXPECT_EQ(offset, 12u);  // left alone on failure
    // A forward pointer, and an offset outside the message.
    Bytes forward = Message(1, 0, 1, 0).raw({0xC0, 16, 0, 0, 2, 'h', 'i', 0}).bytes;
    // The pointer at 12 leads ahead to 16, past two unused zero bytes. Offset 99 below lies
    // outside this 20-byte message.
    offset = 12;
    EXPECT_EQ(readName(forward, offset), "hi");
    offset = 99;
    EXPECT_FALSE(readName(forward, offset));
}

TEST(ReadName, HandlesOversizedMessages) {
    // 60,000 bytes of one-letter labels ending in a pointer back to the start: 16 laps, then a
    // refusal, in bounded time.
    Bytes m(12, 0);
    while (m.size() < 60000) m.insert(m.end(), {1, 'a'});
    // The labels fill bytes 12 to 59999, so the pointer sits at 60000 and sends the reader back to
    // the first label. Only the jump limit ends this.
    m.insert(m.end(), {0xC0, 12});
    std::size_t offset = 12;
    EXPECT_FALSE(readName(m, offset));
    // A long name that does end is read whole.
    m.back() = 0;
    // Together with the line before, this replaces the two pointer bytes by a single 0 that ends
    // the name.
    m.pop_back();
    m.back() = 0;
    offset = 12;
    const auto name = readName(m, offset);
    ASSERT_TRUE(name);
    // The message now has 60001 bytes, so there are (60001 - 13) / 2 = 29994 labels. Their letters
    // and the dots between them make 59987 characters, which shows that no 255-byte name limit is
    // applied.
    EXPECT_EQ(name->size(), 2 * ((m.size() - 13) / 2) - 1);
}

// A blocked AAAA or A query is answered with the all-zero address; other types get a successful
// reply without answers.
TEST(BlockedResponse, SinkholeAnswers) {
    const Bytes aaaa = query("Ads", "Example", 28);
    const auto q = DNSQuestion::parse(aaaa);
    ASSERT_TRUE(q);
    const Bytes r = blockedResponse(aaaa, *q);
    // The answer adds 28 bytes: 12 of fixed record fields and 16 of IPv6 address.
    ASSERT_EQ(r.size(), q->questionEnd + 28);
    EXPECT_EQ(r[0], 0xBE);
    EXPECT_EQ(r[1], 0xEF);
    EXPECT_EQ(r[2], 0x81);  // QR, RD copied
    EXPECT_EQ(r[3], 0x80);  // RA, NOERROR
    // One question and one answer; the authority and additional counts are 0.
    EXPECT_EQ(Bytes(r.begin() + 4, r.begin() + 12), (Bytes{0, 1, 0, 1, 0, 0, 0, 0}));
    // The question as the client wrote it, letters included.
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + long(q->questionEnd)),
              Bytes(aaaa.begin() + 12, aaaa.end()));
    const Bytes answer(r.begin() + long(q->questionEnd), r.begin() + long(q->questionEnd) + 12);
    EXPECT_EQ(answer, (Bytes{0xC0, 0x0C, 0, 28, 0, 1, 0, 0, 0, 60, 0, 16}));
    EXPECT_EQ(Bytes(r.end() - 16, r.end()), Bytes(16, 0));

    const Bytes a = query("x", "y", 1, 0x00);
    const Bytes ra = blockedResponse(a, *DNSQuestion::parse(a));
    // For an A query the record is 12 + 4 = 16 bytes.
    EXPECT_EQ(ra.size(), a.size() + 16);
    EXPECT_EQ(ra[2], 0x80);  // RD was clear
    EXPECT_EQ(Bytes(ra.end() - 6, ra.end()), (Bytes{0, 4, 0, 0, 0, 0}));

    const Bytes txt = query("x", "y", 16);
    const Bytes rt = blockedResponse(txt, *DNSQuestion::parse(txt));
    // TXT has no address to give, so the reply ends with the question.
    EXPECT_EQ(rt.size(), txt.size());
    EXPECT_EQ(rt[3], 0x80);
    EXPECT_EQ(rt[7], 0);  // ANCOUNT 0

    // A question that does not belong to the bytes gives nothing rather than a wild read.
    DNSQuestion foreign = *q;
    // The offset lies far beyond the query's bytes, so copying the question up to it would overrun
    // them.
    foreign.questionEnd = 5000;
    EXPECT_TRUE(blockedResponse(txt, foreign).empty());
}

// Under 12 bytes there is no full header to answer, so the reply is empty. With a header but no
// readable question, the reply is a bare header.
TEST(ServfailResponse, WithAndWithoutQuestion) {
    EXPECT_TRUE(servfailResponse(Bytes(11, 0), std::nullopt).empty());
    const Bytes garbage = Message(0x1234, 0x01, 1, 0).raw({0x40}).bytes;
    const Bytes bare = servfailResponse(garbage, DNSQuestion::parse(garbage));
    // The id is kept and 0x82 combines RA with code 2, SERVFAIL. The question count becomes 0
    // although the query claimed 1, because no question follows.
    EXPECT_EQ(bare, (Bytes{0x12, 0x34, 0x81, 0x82, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Bytes q = query("a", "b", 1);
    const Bytes r = servfailResponse(q, DNSQuestion::parse(q));
    ASSERT_EQ(r.size(), q.size());
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 12),
              (Bytes{0xBE, 0xEF, 0x81, 0x82, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(r.begin() + 12, r.end()), Bytes(q.begin() + 12, q.end()));
}

TEST(ParseAnswerAddresses, Table) {
    // The count is set apart from the records added later, so rows can promise more or fewer
    // answers than they hold.
    auto base = [](std::uint16_t answers) {
        return Message(1, 0x81, 1, answers).name({"www", "example", "com"}).question(1);
    };
    const Bytes v6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    Bytes cut = base(2).record(1, {1, 2, 3, 4}).record(1, {5, 6, 7, 8}).bytes;
    // Leaves the second address with two of its four bytes. The first record is complete and must
    // still be returned.
    cut.resize(cut.size() - 2);
    struct Case {
        const char* what;
        Bytes message;
        // Addresses in message order. Unreadable messages and those without answers both give an
        // empty list.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"CNAME then two A records",
         base(3)
             .record(5, {3, 'c', 'd', 'n', 0})
             .record(1, {93, 184, 216, 34})
             .record(1, {10, 0, 0, 1})
             .bytes,
         {"93.184.216.34", "10.0.0.1"}},
        {"AAAA", base(1).record(28, v6).bytes, {"2001:db8::1"}},
        {"IPv4-mapped AAAA keeps its IPv6 form",
         base(1).record(28, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}).bytes,
         {"::ffff:1.2.3.4"}},
        {"A with RDLENGTH 5 is skipped",
         base(2).record(1, {1, 2, 3, 4, 5}).record(1, {9, 9, 9, 9}).bytes,
         {"9.9.9.9"}},
        {"last record cut short", cut, {"1.2.3.4"}},
        {"ANCOUNT 0", base(0).record(1, {1, 2, 3, 4}).bytes, {}},
        {"11 bytes", Bytes(11, 0), {}},
        {"question cut short", Message(1, 0, 1, 1).name({"a"}).raw({0, 1}).bytes, {}},
        {"looping question name", Message(1, 0, 1, 1).raw({0xC0, 12}).question(1).bytes, {}},
        {"more answers counted than present", base(9).record(1, {1, 1, 1, 1}).bytes, {"1.1.1.1"}},
        {"duplicates kept",
         base(2).record(1, {1, 1, 1, 1}).record(1, {1, 1, 1, 1}).bytes,
         {"1.1.1.1", "1.1.1.1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAnswerAddresses(c.message), c.expected) << c.what;
}

// Types without a name here become "TYPE" and their number, tried at 0, 255 and the largest 16-bit
// value.
TEST(QTypeName, Table) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {1, "A"},      {5, "CNAME"}, {12, "PTR"},      {15, "MX"},
        {16, "TXT"},   {28, "AAAA"}, {33, "SRV"},      {64, "SVCB"},
        {65, "HTTPS"}, {0, "TYPE0"}, {255, "TYPE255"}, {65535, "TYPE65535"},
    };
    for (const auto& [type, name] : cases) EXPECT_EQ(qtypeName(type), name);
}

}  // namespace
}  // namespace velmora
