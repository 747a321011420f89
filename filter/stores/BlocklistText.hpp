#pragma once

#include <string>
#include <string_view>

#include "filter/stores/DomainHashSet.hpp"

namespace velmora {

// The distinct hashed names of a blocklist text. Each line: drop a "#" comment, take the
// last space- or tab-separated field, lower-case it, trim dots at both ends, and keep it
// only when it holds a dot and is not an address.
DomainHashSet parseBlocklist(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

}  // namespace velmora
