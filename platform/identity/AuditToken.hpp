#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The audit token that travels with a flow: an opaque byte string naming one run of one
// process. The start time plays the part of a pid version, so a reused pid never inherits the
// identity of a process that has ended.
namespace velmora {

struct ProcessToken {
    int32_t pid = 0;
    uint64_t startTime = 0;  // clock ticks after boot (field 22 of /proc/PID/stat)
    uint32_t uid = 0;        // effective user id

    bool operator==(const ProcessToken&) const = default;
};

inline constexpr size_t kAuditTokenSize = 16;

// 16 bytes, little-endian: pid (4), start time (8), uid (4).
std::string makeAuditToken(const ProcessToken& token);
// Nothing unless the bytes are exactly a token made by makeAuditToken with a positive pid.
std::optional<ProcessToken> parseAuditToken(std::string_view bytes);

}  // namespace velmora
