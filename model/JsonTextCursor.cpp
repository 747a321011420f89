/*
 * Reads JSON straight from a character range, moving one pointer forward and answering with a
 * bool. After a false the cursor may stand partway through a value with the depth already raised,
 * so the text has to be read again from its start by other means. Strings take two steps:
 * scanString checks every byte and finds the end, then decodeEscapes runs, only if an escape was
 * seen, and relies on those checks. Each successful enter must be matched by one leave, as
 * skipValue does.
 */
#include "model/JsonTextCursor.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "model/JsonErrors.hpp"

namespace velmora::json::detail {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Plain char may be signed; without the cast a byte such as 0xC2 would become a huge unsigned
// value and miss every range below.
unsigned byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// The length of the well-formed UTF-8 sequence that starts with a byte ≥ 0x80 at `p`, or 0.
// The table is the one of RFC 3629 (no overlong forms, no surrogates, nothing past U+10FFFF).
std::size_t utf8Length(const char* p, const char* end) {
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // gives 0 without reading past it.
    auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return p + i < end && byteAt(p + i) >= low && byteAt(p + i) <= high;
    };
    unsigned lead = byteAt(p);
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    // The raised lower limit refuses overlong forms: E0 80 80 would be a three-byte spelling of
    // U+0000.
    if (lead == 0xE0) return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return continuation(1) && continuation(2) ? 3 : 0;
    // The lowered upper limit keeps surrogates out: ED A0 80 would be U+D800.
    if (lead == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
    if (lead == 0xF0) return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead == 0xF4)
        return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
    return 0;
}

// Reads four characters without a bounds check, so the caller must know they exist. "00e9" gives
// 0xE9; on false, out holds only the digits read so far.
bool hexValue(const char* p, unsigned& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        char c = p[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        out = out * 16 + digit;
    }
    return true;
}

// Expects a code point that is already valid, with surrogate pairs joined. For 0xE9 the two-byte
// branch gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
void appendUTF8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

bool TextCursor::enter() {
    ++at_;  // the bracket the caller saw
    return ++depth_ <= kMaxNestingDepth;
}

// Does not look at what follows the word: with "nullx" the cursor stops at the x, and the next
// read has to fail on it.
bool TextCursor::literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size()) return false;
    if (std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
}

// The peek is needed for more than the letter: it moves past white space, which literal does not
// skip.
bool TextCursor::takeNull() { return peek() == 'n' && literal("null"); }

bool TextCursor::readBool(bool& out) {
    char c = peek();
    if (c == 't' && literal("true")) {
        out = true;
        return true;
    }
    if (c == 'f' && literal("false")) {
        out = false;
        return true;
    }
    return false;
}

// Checks the grammar by hand first and converts afterwards, since from_chars alone would take
// forms that JSON forbids, such as "01" or "1.". The cursor passes the number only on success.
bool TextCursor::readNumber(TextNumber& out) {
    skipSpace();
    const char* begin = at_;
    const char* p = at_;
    bool negative = p != end_ && *p == '-';
    if (negative) ++p;
    if (p == end_ || !isDigit(*p)) return false;
    // A leading zero ends the whole part, so "012" reads as 0 and leaves "12" at the cursor.
    if (*p == '0') {
        ++p;
    } else {
        while (p != end_ && isDigit(*p)) ++p;
    }
    bool fractional = false;
    if (p != end_ && *p == '.') {
        ++p;
        if (p == end_ || !isDigit(*p)) return false;
        while (p != end_ && isDigit(*p)) ++p;
        fractional = true;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end_ && (*p == '+' || *p == '-')) ++p;
        if (p == end_ || !isDigit(*p)) return false;
        while (p != end_ && isDigit(*p)) ++p;
        fractional = true;
    }
    // A whole number too large for 64 bits becomes a fractional one in nlohmann::json; that
    // rare case is left to the strict reader.
    if (!fractional && !negative) {
        // 18446744073709551615 is the largest value that fits; one more sets the error and gives
        // up.
        auto [end, error] = std::from_chars(begin, p, out.unsignedValue);
        if (error != std::errc{} || end != p) return false;
        out.kind = TextNumber::Kind::unsignedWhole;
    } else if (!fractional) {
        // "-0" takes this branch too and is kept as a negativeWhole with value 0.
        auto [end, error] = std::from_chars(begin, p, out.signedValue);
        if (error != std::errc{} || end != p) return false;
        out.kind = TextNumber::Kind::negativeWhole;
    } else {
        auto [end, error] = std::from_chars(begin, p, out.fractionalValue);
        if (error != std::errc{} || end != p || !std::isfinite(out.fractionalValue)) return false;
        out.kind = TextNumber::Kind::fractional;
    }
    at_ = p;
    return true;
}

// Finds the end of the string that starts at the cursor, checking every character; `escaped`
// says whether the text between `begin` and `stop` holds an escape to decode.
bool TextCursor::scanString(const char*& begin, const char*& stop, bool& escaped) {
    if (peek() != '"') return false;
    const char* p = at_ + 1;
    begin = p;
    escaped = false;
    while (p != end_) {
        unsigned c = byteAt(p);
        if (c == '"') {
            stop = p;
            // The cursor moves past the closing quote, while begin and stop enclose only the text
            // between the quotes.
            at_ = p + 1;
            return true;
        }
        // Control characters, a raw line break among them, may stand in a JSON string only as
        // escapes.
        if (c < 0x20) return false;
        if (c == '\\') {
            escaped = true;
            if (++p == end_) return false;
            char e = *p;
            if (e == 'u') {
                // p is at the u here, so the u and its four digits need five characters.
                if (end_ - p < 5) return false;
                unsigned code;
                if (!hexValue(p + 1, code)) return false;
                p += 5;
                // A low surrogate may only follow a high one; on its own it names no character.
                if (code >= 0xDC00 && code <= 0xDFFF) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low;
                    // A high surrogate needs a complete second escape right behind it, six
                    // characters in all, whose value is a low surrogate.
                    if (end_ - p < 6 || p[0] != '\\' || p[1] != 'u' || !hexValue(p + 2, low) ||
                        low < 0xDC00 || low > 0xDFFF)
                        return false;
                    p += 6;
                }
                continue;
            }
            if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                e != 'r' && e != 't')
                return false;
            ++p;
            continue;
        }
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = utf8Length(p, end_);
        if (length == 0) return false;
        p += length;
    }
    return false;
}

// Decodes the escapes of a string that scanString already checked.
bool TextCursor::decodeEscapes(const char* begin, const char* stop, std::string& out) {
    out.clear();
    out.reserve(static_cast<std::size_t>(stop - begin));
    for (const char* p = begin; p != stop;) {
        if (*p != '\\') {
            out += *p++;
            continue;
        }
        // This read and the hexValue calls below go unchecked because scanString has already
        // proved each escape complete.
        char e = p[1];
        p += 2;
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                hexValue(p, code);
                p += 4;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    hexValue(p + 2, low);
                    p += 6;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUTF8(out, code);
                break;
            }
            default: out += e; break;  // '"', '\\' and '/'
        }
    }
    return true;
}

bool TextCursor::readString(std::string& out) {
    const char* begin;
    const char* stop;
    bool escaped;
    if (!scanString(begin, stop, escaped)) return false;
    if (!escaped) {
        out.assign(begin, stop);
        return true;
    }
    return decodeEscapes(begin, stop, out);
}

// The view lasts only as long as what it points into: the input text, or scratch until that is
// changed or reused for another string.
bool TextCursor::readStringView(std::string_view& out, std::string& scratch) {
    const char* begin;
    const char* stop;
    bool escaped;
    if (!scanString(begin, stop, escaped)) return false;
    if (!escaped) {
        out = std::string_view(begin, static_cast<std::size_t>(stop - begin));
        return true;
    }
    if (!decodeEscapes(begin, stop, scratch)) return false;
    out = scratch;
    return true;
}

bool TextCursor::skipValue() {
    char c = peek();
    if (c == '"') {
        const char* begin;
        const char* stop;
        bool escaped;
        return scanString(begin, stop, escaped);
    }
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        // The bound in enter also limits how deep skipValue can call itself.
        if (!enter()) return false;
        // The empty container is settled before the loop, so inside it a value must follow each
        // comma: in "[1,]" the inner skipValue meets the bracket and fails.
        if (consume(close)) {
            leave();
            return true;
        }
        for (;;) {
            if (close == '}') {
                const char* begin;
                const char* stop;
                bool escaped;
                if (!scanString(begin, stop, escaped) || !consume(':')) return false;
            }
            if (!skipValue()) return false;
            if (consume(',')) continue;
            if (!consume(close)) return false;
            leave();
            return true;
        }
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    // Whatever is left must be a number; the end of the text or a stray character fails in
    // readNumber.
    TextNumber number;
    return readNumber(number);
}

}  // namespace velmora::json::detail
