#pragma once
// What the stores share about their files: the most bytes read of each kind (a file larger
// than its bound counts as damaged, so a planted huge file or device cannot exhaust memory),
// and the setting aside of a damaged file so that it is kept, not overwritten.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/DirectoryHandle.hpp"

namespace velmora {

inline constexpr std::size_t kMiB = 1024 * 1024;
// "policy.json" and its backup: a policy of some ten thousand rules stays far below.
inline constexpr std::size_t kPolicyFileLimit = 64 * kMiB;
// "apps.json": a few thousand profiles of a few hundred bytes each.
inline constexpr std::size_t kAppsFileLimit = 64 * kMiB;
// "blocklists/index.json": three small records.
inline constexpr std::size_t kBlocklistIndexLimit = 1 * kMiB;
// One list text: no larger than the biggest message the control channel carries.
inline constexpr std::size_t kBlocklistTextLimit = 64 * kMiB;

// Moves the damaged file `name` of `directory` to setAsideName(stem, extension, now) and
// logs at error level "<name> damaged (<why>); set aside as <new name>", or, when the move
// fails, that it stays. Returns whether the file was moved.
bool setAsideDamaged(const DirectoryHandle& directory, std::string_view name,
                     std::string_view stem, std::string_view extension, double now,
                     const std::string& why);

}  // namespace velmora
