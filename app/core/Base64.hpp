#pragma once
// Strict base64 decoding (RFC 4648): the standard alphabet, "=" padding only at the end of a
// length that is a multiple of four, no white space, and unused bits of the last character zero.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

std::optional<std::string> decodeBase64(std::string_view text);
// A base64url part ("-" for "+", "_" for "/", padding optional); "+" and "/" are read too.
std::optional<std::string> decodeBase64URL(std::string_view part);

}  // namespace velmora
