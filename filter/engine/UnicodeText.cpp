#include "filter/engine/UnicodeText.hpp"

namespace velmora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Simple lower-case mapping of the scripts that have letter case and appear in host names:
// Latin, Greek, Cyrillic, Armenian and the full-width Latin letters.
char32_t lowerCodePoint(char32_t c) {
    auto evenUpper = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi && c % 2 == 0; };
    auto oddUpper = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi && c % 2 == 1; };
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (evenUpper(0x100, 0x12F) || evenUpper(0x132, 0x137) || evenUpper(0x14A, 0x177)) return c + 1;
    if (oddUpper(0x139, 0x148) || oddUpper(0x179, 0x17E)) return c + 1;
    if (c == 0x178) return 0xFF;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (evenUpper(0x460, 0x481) || evenUpper(0x48A, 0x4BF) || evenUpper(0x4D0, 0x52F)) return c + 1;
    if (c == 0x4C0) return 0x4CF;
    if (oddUpper(0x4C1, 0x4CE)) return c + 1;
    if (c >= 0x531 && c <= 0x556) return c + 48;
    if (evenUpper(0x1E00, 0x1E95) || evenUpper(0x1EA0, 0x1EFF)) return c + 1;
    if (c == 0x1E9E) return 0xDF;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one code point at `i` and advances `i`. An invalid sequence gives U+FFFD and advances
// past its maximal valid-looking prefix (at least one byte), as the Unicode standard recommends.
char32_t decodeOne(std::span<const std::uint8_t> s, std::size_t& i) {
    const std::uint8_t b0 = s[i++];
    if (b0 < 0x80) return b0;
    int need;
    char32_t c;
    std::uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < need; ++k) {
        if (i >= s.size()) return kReplacement;
        const std::uint8_t b = s[i];
        if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF)) return kReplacement;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

// The length of a white-space code point that starts at `p`, or 0.
std::size_t spaceLengthAt(std::string_view s, std::size_t p) {
    const auto b = static_cast<unsigned char>(s[p]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
    std::size_t i = p;
    if (b < 0xC2) return 0;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(s.data()),
                                              s.size());
    const char32_t c = decodeOne(bytes, i);
    const bool space = c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
                       c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    return space ? i - p : 0;
}

}  // namespace

void appendLowercasedUTF8(std::string& out, std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A run of ASCII bytes, lower-cased in one go.
        std::size_t end = i;
        while (end < bytes.size() && bytes[end] < 0x80) ++end;
        if (end > i) {
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            char* dst = out.data() + at;
            for (std::size_t k = i; k < end; ++k) {
                const std::uint8_t b = bytes[k];
                *dst++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            }
            i = end;
            continue;
        }
        const char32_t c = decodeOne(bytes, i);
        if (c == 0x130) {  // capital I with dot above: "i" and a combining dot
            out += "i\xCC\x87";
            continue;
        }
        appendCodePoint(out, lowerCodePoint(c));
    }
}

std::string lowercasedUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendLowercasedUTF8(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return out;
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t n = spaceLengthAt(text, start);
        if (n == 0) break;
        start += n;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the first byte of the last code point.
        std::size_t p = end - 1;
        while (p > start && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80 && end - p < 4) {
            --p;
        }
        const std::size_t n = spaceLengthAt(text, p);
        if (n == 0 || p + n != end) break;
        end = p;
    }
    return text.substr(start, end - start);
}

}  // namespace velmora
