#include "model/JsonWriter.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace velmora::json {

namespace {

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when it is ill-formed.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    auto continuation = [&](std::size_t k, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return k < text.size() && byte(k) >= low && byte(k) <= high;
    };
    unsigned char lead = byte(i);
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // no UTF-16 surrogates
        return continuation(i + 1, low, high) && continuation(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        return continuation(i + 1, low, high) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
    }
    return 0;
}

constexpr bool isPlain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Whether any of the eight bytes of `block` needs escaping or is not ASCII. Exact: the tests
// for a zero byte and for a byte below 0x20 have no false positives when only asked "any?".
constexpr bool blockNeedsCare(std::uint64_t block) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto hasZero = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below20 = (block - ones * 0x20) & ~block & highs;
    return ((block & highs) | below20 | hasZero(block ^ (ones * '"')) |
            hasZero(block ^ (ones * '\\'))) != 0;
}

}  // namespace

JsonWriter::JsonWriter(std::size_t expectedSize) {
    // A small text stays in the string's own buffer, without an allocation.
    out_.resize(expectedSize < out_.capacity() ? out_.capacity() : expectedSize);
    begin_ = next_ = out_.data();
    end_ = begin_ + out_.size();
}

void JsonWriter::grow(std::size_t count) {
    const std::size_t used = size();
    std::size_t wanted = out_.size() * 2;
    if (wanted < used + count) wanted = used + count;
    out_.resize(wanted);
    begin_ = out_.data();
    next_ = begin_ + used;
    end_ = begin_ + out_.size();
}

std::string JsonWriter::take() {
    out_.resize(size());
    begin_ = next_ = end_ = nullptr;
    return std::move(out_);
}

void JsonWriter::key(std::string_view name) {
    string(name);
    put(':');
}

void JsonWriter::string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    // Room for the plain case at once; an escape asks for its own.
    char* out = room(text.size() + 2);
    *out++ = '"';
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    std::size_t verbatimFrom = 0;  // start of the bytes copied unchanged just before `out`
    while (i < size) {
        // Most text needs no escaping: copy it eight bytes at a time, then byte by byte up to
        // the first byte that needs care.
        while (i + 8 <= size) {
            std::uint64_t block;
            std::memcpy(&block, data + i, 8);
            if (blockNeedsCare(block)) break;
            std::memcpy(out, &block, 8);
            out += 8;
            i += 8;
        }
        // A short plain tail: the last eight bytes, overlapping what was copied already.
        if (i < size && i + 8 > size && size >= verbatimFrom + 8) {
            std::uint64_t block;
            std::memcpy(&block, data + size - 8, 8);
            if (!blockNeedsCare(block)) {
                std::memcpy(out - (i - (size - 8)), &block, 8);
                out += size - i;
                break;
            }
        }
        while (i < size && isPlain(static_cast<unsigned char>(data[i]))) *out++ = data[i++];
        if (i == size) break;

        // At most six bytes for this one plus the rest plain, and the closing quote.
        next_ = out;
        out = room(6 + (size - i - 1) + 1);
        auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            *out++ = '\\';
            switch (c) {
                case '"':
                    *out++ = '"';
                    break;
                case '\\':
                    *out++ = '\\';
                    break;
                case '\n':
                    *out++ = 'n';
                    break;
                case '\r':
                    *out++ = 'r';
                    break;
                case '\t':
                    *out++ = 't';
                    break;
                case '\b':
                    *out++ = 'b';
                    break;
                case '\f':
                    *out++ = 'f';
                    break;
                default:  // another control character
                    *out++ = 'u';
                    *out++ = '0';
                    *out++ = '0';
                    *out++ = hex[c >> 4];
                    *out++ = hex[c & 0x0F];
            }
            verbatimFrom = ++i;
            continue;
        }
        std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            std::memcpy(out, "\xEF\xBF\xBD", 3);  // U+FFFD REPLACEMENT CHARACTER
            out += 3;
            verbatimFrom = ++i;
        } else {
            std::memcpy(out, data + i, length);  // copied unchanged: the stretch goes on
            out += length;
            i += length;
        }
    }
    *out++ = '"';
    next_ = out;
}

void JsonWriter::integer(std::int64_t value) {
    char* at = room(24);
    next_ = std::to_chars(at, at + 24, value).ptr;
}

void JsonWriter::unsignedInteger(std::uint64_t value) {
    char* at = room(24);
    next_ = std::to_chars(at, at + 24, value).ptr;
}

bool JsonWriter::number(double value) {
    if (!std::isfinite(value)) return false;
    char* at = room(32);
    next_ = std::to_chars(at, at + 32, value).ptr;
    return true;
}

}  // namespace velmora::json
