#pragma once
// The process holding a socket, as the socket owner cache answers it and the socket owner
// lookups hand it on.

#include <cstdint>
#include <optional>

namespace velmora {

struct SocketProcess {
    int pid = 0;
    std::uint64_t startTime = 0;  // field 22 of /proc/PID/stat
    std::uint32_t uid = 0;        // effective user

    bool operator==(const SocketProcess&) const = default;
};

/// Field 22 of /proc/PID/stat; none when the process is gone.
std::optional<std::uint64_t> processStartTime(int pid);

}  // namespace velmora
