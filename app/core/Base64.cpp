/*
 * Decodes base64 by collecting six bits per character and emitting a byte whenever eight are
 * pending. The URL variant rewrites its input to the standard form and shares the same strict
 * checks.
 */
#include "app/core/Base64.hpp"

#include <cstdint>

namespace velmora {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    // "TWE=" has three data characters, so 18 bits: two bytes ("Ma") and two spare bits, which
    // must be zero. Empty text decodes to an empty string.
    const std::size_t dataChars = text.size() - padding;
    if (dataChars % 4 == 1) return std::nullopt;  // "x===" carries no whole byte

    std::string out;
    out.reserve(dataChars * 3 / 4);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (std::size_t i = 0; i < dataChars; ++i) {
        const int value = sextet(text[i]);
        if (value < 0) return std::nullopt;  // "=" inside, white space, any other character
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out.push_back(static_cast<char>((bits >> bitCount) & 0xff));
        }
    }
    if ((bits & ((1u << bitCount) - 1)) != 0) return std::nullopt;  // not the canonical form
    return out;
}

// A part one character over a multiple of four gets three "="; decodeBase64 counts two as padding
// and refuses the third as data.
std::optional<std::string> decodeBase64URL(std::string_view part) {
    std::string text(part);
    for (char& c : text) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (text.size() % 4 != 0) text.push_back('=');
    return decodeBase64(text);
}

}  // namespace velmora
