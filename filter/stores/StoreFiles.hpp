#pragma once
// What the stores share about their files: the most bytes read of each kind (a file larger
// than its bound counts as damaged, so a planted huge file or device cannot exhaust memory),
// and the setting aside of a damaged file so that it is kept, not overwritten.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/Json.hpp"
#include "platform/base/DirectoryHandle.hpp"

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

// The stored JSON file `name` decoded as a T. Nothing when it is missing; when it is there
// but unusable (not a regular file, larger than `limit`, not decodable), it is set aside as
// "<stem>.corrupt-<seconds>.json" (logged) and nothing is returned either.
template <class T>
std::optional<T> readStoredJSON(const DirectoryHandle& directory, std::string_view name,
                                std::size_t limit, std::string_view stem, double now) {
    if (!directory.exists(name)) return std::nullopt;
    std::string why;
    auto bytes = directory.read(name, limit, &why);
    std::optional<T> stored;
    if (bytes) {
        stored = json::tryDecode<T>(*bytes);
        if (!stored) why = "it does not decode";
    }
    if (!stored) (void)setAsideDamaged(directory, name, stem, ".json", now, why);
    return stored;
}

}  // namespace velmora
