#pragma once
// The signature reader on the Linux identity layer: a picked executable or desktop entry is
// judged by the same code identity and bundle reading as the filtering service uses.

#include <optional>
#include <string>

#include "model/AppIdentity.hpp"

namespace velmora {

// PATH (else the standard directories) resolves a desktop entry's bare program name.
std::optional<AppIdentity> appIdentityForPickedFile(const std::string& path);

}  // namespace velmora
