/*
 * Reads DNS messages in wire format and builds the short replies sent in place of a real answer.
 * walkName is the shared name reader, checking bounds and moving the caller's offset past the
 * name. DNSQuestion::parse uses it to find where the first question ends, and both reply builders
 * copy the query's bytes up to that point. parseAnswerAddresses uses it to step through a response
 * in order, since a record's start is known only once the one before it is measured.
 */
#include "filter/engine/DNSWire.hpp"

#include "filter/engine/IPAddress.hpp"
#include "filter/engine/UnicodeText.hpp"

namespace velmora {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr int kMaxJumps = 16;

// High byte first: 0x01 0x02 gives 258. The caller must have checked that both bytes exist.
std::uint16_t read16(DNSBytes m, std::size_t at) {
    return static_cast<std::uint16_t>((m[at] << 8) | m[at + 1]);
}

// Walks the name at `offset`. With `out` the labels are appended to it, lower-cased and joined
// with "."; without it the name is only skipped.
bool walkName(DNSBytes m, std::size_t& offset, std::string* out) {
    std::size_t pos = offset;
    bool jumped = false;
    int jumps = 0;
    bool first = true;
    while (pos < m.size()) {
        const std::uint8_t length = m[pos];
        if (length == 0) {
            if (!jumped) offset = pos + 1;
            return true;
        }
        // Two set top bits mark a compression pointer, with the other 14 bits an offset from the
        // message start: 0xC0 0x0C points to byte 12.
        if ((length & 0xC0) == 0xC0) {
            // The jump limit ends pointers that lead back to each other, which would otherwise
            // loop forever.
            if (pos + 1 >= m.size() || jumps >= kMaxJumps) return false;
            const std::size_t target = (static_cast<std::size_t>(length & 0x3F) << 8) | m[pos + 1];
            // In the record itself the name ends after its first pointer, wherever that leads, so
            // later jumps must not move the offset.
            if (!jumped) offset = pos + 2;
            ++jumps;
            jumped = true;
            pos = target;
            continue;
        }
        // Lengths from 64 to 191 are neither plain labels nor pointers.
        if (length > 63) return false;
        // pos is below the size here, so the subtraction can't wrap; the label must fit whole.
        if (length > m.size() - pos - 1) return false;
        if (out) {
            if (!first) out->push_back('.');
            appendLowercasedUTF8(*out, m.subspan(pos + 1, length));
        }
        first = false;
        pos += 1 + length;
    }
    // Reached when the bytes run out, or a pointer leads past the end, before a closing zero byte.
    return false;
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// ID, then the flags byte with QR set and RD copied.
void putReplyStart(std::vector<std::uint8_t>& out, DNSBytes query) {
    // Needs at least three bytes, which both callers ensure. The opcode, AA and TC bits go out as
    // zero.
    out.push_back(query[0]);
    out.push_back(query[1]);
    out.push_back(static_cast<std::uint8_t>(0x80 | (query[2] & 0x01)));
}

}  // namespace

std::string qtypeName(std::uint16_t type) {
    switch (type) {
        case 1:
            return "A";
        case 5:
            return "CNAME";
        case 12:
            return "PTR";
        case 15:
            return "MX";
        case 16:
            return "TXT";
        case 28:
            return "AAAA";
        case 33:
            return "SRV";
        case 64:
            return "SVCB";
        case 65:
            return "HTTPS";
        default:
            return "TYPE" + std::to_string(type);
    }
}

std::optional<std::string> readName(DNSBytes message, std::size_t& offset) {
    std::string name;
    // walkName may move its offset at a pointer and still fail later, so it works on a copy and
    // the caller's offset changes only on success.
    std::size_t at = offset;
    if (!walkName(message, at, &name)) return std::nullopt;
    offset = at;
    return name;
}

std::optional<DNSQuestion> DNSQuestion::parse(DNSBytes message) {
    if (message.size() < kHeaderSize || read16(message, 4) == 0) return std::nullopt;
    DNSQuestion q;
    std::size_t offset = kHeaderSize;
    if (!walkName(message, offset, &q.name)) return std::nullopt;
    // A successful walk leaves the offset at most at the end, so this can't wrap. Type and class
    // take the four bytes.
    if (message.size() - offset < 4) return std::nullopt;
    q.id = read16(message, 0);
    q.qtype = read16(message, offset);
    q.qclass = read16(message, offset + 2);
    q.questionEnd = offset + 4;
    return q;
}

std::vector<std::uint8_t> blockedResponse(DNSBytes query, const DNSQuestion& question) {
    // These bounds also guarantee a full query header for the copying below; an empty result means
    // no reply could be built.
    if (question.questionEnd < kHeaderSize || question.questionEnd > query.size()) return {};
    const bool isA = question.qtype == 1;
    const bool isAAAA = question.qtype == 28;
    const std::size_t rdLength = isA ? 4 : isAAAA ? 16 : 0;
    std::vector<std::uint8_t> out;
    // The record adds 12 fixed bytes (name pointer 2, type 2, class 2, TTL 4, length 2) and its
    // data. For an A question on "ads.com", ending at 25, that makes 41 bytes.
    out.reserve(question.questionEnd + 12 + rdLength);
    putReplyStart(out, query);
    out.push_back(0x80);  // RA, NOERROR
    // One question whatever the query's own count, because only the first is copied.
    put16(out, 1);
    put16(out, rdLength ? 1 : 0);
    put16(out, 0);
    put16(out, 0);
    out.insert(out.end(), query.begin() + kHeaderSize,
               query.begin() + static_cast<std::ptrdiff_t>(question.questionEnd));
    if (rdLength) {
        // A pointer to byte 12, where the copied question starts right after the header.
        put16(out, 0xC00C);  // the question's name
        put16(out, question.qtype);
        put16(out, 1);  // IN
        // The upper half of the 32-bit TTL; with the next line it makes 60 seconds.
        put16(out, 0);
        put16(out, 60);  // TTL
        put16(out, static_cast<std::uint16_t>(rdLength));
        out.insert(out.end(), rdLength, 0);
    }
    return out;
}

std::vector<std::uint8_t> servfailResponse(DNSBytes query,
                                           const std::optional<DNSQuestion>& question) {
    if (query.size() < kHeaderSize) return {};
    // An unparsed question still gets a reply, just the 12-byte header with all counts zero.
    const bool withQuestion =
        question && question->questionEnd >= kHeaderSize && question->questionEnd <= query.size();
    std::vector<std::uint8_t> out;
    out.reserve(withQuestion ? question->questionEnd : kHeaderSize);
    putReplyStart(out, query);
    out.push_back(0x82);  // RA, SERVFAIL
    put16(out, withQuestion ? 1 : 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    if (withQuestion) {
        out.insert(out.end(), query.begin() + kHeaderSize,
                   query.begin() + static_cast<std::ptrdiff_t>(question->questionEnd));
    }
    return out;
}

std::vector<std::string> parseAnswerAddresses(DNSBytes response) {
    std::vector<std::string> addresses;
    if (response.size() < kHeaderSize) return addresses;
    const std::uint16_t questions = read16(response, 4);
    const std::uint16_t answers = read16(response, 6);
    std::size_t offset = kHeaderSize;
    for (std::uint16_t i = 0; i < questions; ++i) {
        if (!walkName(response, offset, nullptr)) return {};
        if (response.size() - offset < 4) return {};
        offset += 4;
    }
    for (std::uint16_t i = 0; i < answers; ++i) {
        // The owner name is skipped without comparing it, so addresses reached through a CNAME are
        // collected too. A damaged record ends the loop but keeps the addresses found before it.
        if (!walkName(response, offset, nullptr)) break;
        // Type, class, TTL and data length take ten bytes, which puts the length at 8 and the data
        // at 10.
        if (response.size() - offset < 10) break;
        const std::uint16_t type = read16(response, offset);
        const std::uint16_t rdLength = read16(response, offset + 8);
        const std::size_t rdata = offset + 10;
        if (rdLength > response.size() - rdata) break;
        // The length must fit the type, or the data is not read as an address.
        if (type == 1 && rdLength == 4) {
            addresses.push_back(IPAddress::v4({response[rdata], response[rdata + 1],
                                               response[rdata + 2], response[rdata + 3]})
                                    .text());
        } else if (type == 28 && rdLength == 16) {
            std::array<std::uint8_t, 16> bytes{};
            std::copy_n(response.begin() + static_cast<std::ptrdiff_t>(rdata), 16, bytes.begin());
            addresses.push_back(ipv6Text(bytes));
        }
        // Every record is stepped over by its stated length, so types not read here don't stop the
        // walk.
        offset = rdata + rdLength;
    }
    return addresses;
}

}  // namespace velmora
