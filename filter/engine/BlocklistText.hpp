#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The hashed names of a blocklist text, in line order, duplicates included. Each line:
// drop a "#" comment, take the last space- or tab-separated field, lower-case it, trim
// dots at both ends, and keep it only when it holds a dot and is not an address.
std::vector<std::uint64_t> blocklistNameHashes(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

}  // namespace velmora
