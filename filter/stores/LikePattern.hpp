#pragma once

#include <string_view>

namespace velmora {

// SQLite's LIKE without an ESCAPE clause, as the history's search uses it: "%" matches any
// run of characters, "_" exactly one character (a UTF-8 sequence), ASCII letters match
// either case and every other character only itself.
bool matchesLike(std::string_view text, std::string_view pattern);

// The longest pattern SQLite accepts (its default limit); a longer one fails the statement.
inline constexpr std::size_t kLongestLikePattern = 50000;

}  // namespace velmora
