#pragma once
// The "User-Agent" of the app's portal requests: the application's version as the shell set
// it and the running kernel's release.

#include <string>

namespace velmora {

std::string appUserAgent();

}  // namespace velmora
