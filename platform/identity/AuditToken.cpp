/*
 * Packs a pid, start time and user into a fixed 16-byte string and unpacks it again, using shifts
 * so that the layout does not depend on the host's byte order.
 */
#include "platform/identity/AuditToken.hpp"

namespace velmora {
namespace {

void put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t get(std::string_view in, size_t at, int bytes) {
    // Each byte goes through unsigned char first: a plain char of 0x80 or more could sign-extend
    // and set all the higher bits.
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

}  // namespace

std::string makeAuditToken(const ProcessToken& token) {
    std::string out;
    out.reserve(kAuditTokenSize);
    put(out, static_cast<uint32_t>(token.pid), 4);
    put(out, token.startTime, 8);
    put(out, token.uid, 4);
    return out;
}

std::optional<ProcessToken> parseAuditToken(std::string_view bytes) {
    if (bytes.size() != kAuditTokenSize) return std::nullopt;
    ProcessToken token;
    token.pid = static_cast<int32_t>(static_cast<uint32_t>(get(bytes, 0, 4)));
    token.startTime = get(bytes, 4, 8);
    token.uid = static_cast<uint32_t>(get(bytes, 12, 4));
    // makeAuditToken writes a pid of 0 without complaint; it is turned away here.
    if (token.pid <= 0) return std::nullopt;
    return token;
}

}  // namespace velmora
