#pragma once
// Build constants of the maker that both deliverables share.

#include <string_view>

namespace velmora {

// The maker's code-signing team identifier: it prefixes the control channel's service name and
// is what recognises the maker's own signed programs.
inline constexpr std::string_view kTeamIdentifier = "K8RW2TF417";

}  // namespace velmora
