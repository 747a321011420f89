#pragma once
// The small part of Unicode that host names need: UTF-8 decoding with replacement of invalid
// sequences, lower-casing and the white space that surrounds pasted text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// Appends `bytes` as UTF-8, lower-cased, to `out`. Invalid sequences become U+FFFD, one for each
// maximal invalid part. ASCII letters take the fast path.
void appendLowercasedUTF8(std::string& out, std::span<const std::uint8_t> bytes);

// `text` lower-cased (invalid UTF-8 replaced as above).
std::string lowercasedUTF8(std::string_view text);

// `text` without white space and line breaks (ASCII and Unicode spaces, U+0085, U+2028, U+2029)
// at either end.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

}  // namespace velmora
