/*
 * Creates, prints and reads back 16-byte flow identifiers; text() and parse() undo each other,
 * except that lower-case input is printed in upper case.
 */
#include "platform/flows/FilterFlow.hpp"

#include <random>

namespace velmora {

FlowIdentifier FlowIdentifier::random() {
    // Each thread seeds its own generator on first use, so concurrent callers share no state and
    // need no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    FlowIdentifier id;
    for (std::size_t i = 0; i < id.bytes.size(); i += 8) {
        std::uint64_t word = generator();
        for (std::size_t j = 0; j < 8; ++j)
            id.bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return id;
}

std::string FlowIdentifier::text() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Bytes 4, 6, 8 and 10 each start a new group: 4 bytes make the first 8 digits, then 2, 2,
        // 2 and 6 bytes follow.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0f]);
    }
    return out;
}

std::optional<FlowIdentifier> FlowIdentifier::parse(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    FlowIdentifier id;
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Every run between dashes has an even number of digits, so text[i + 1] stays inside the
        // 36 characters and exactly 16 bytes are written.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id.bytes[out++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return id;
}

}  // namespace velmora
