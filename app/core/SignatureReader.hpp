#pragma once
// Turns a program the user picked on disk (an executable, or a desktop entry that names one)
// into the identity the filtering service would give the same program when it runs, so that a
// rule made for it carries the same app key. The service's own resolver does the judging, fed
// with the executable's static code instead of a running process.

#include <memory>
#include <optional>
#include <string>

#include "model/AppIdentity.hpp"
#include "platform/identity/AppBundle.hpp"
#include "platform/identity/CodeIdentity.hpp"

namespace velmora {

struct SignatureSources {
    // Facts of an executable asked by its path (on Linux: LinuxStaticCode).
    std::shared_ptr<CodeIdentitySource> staticCode;
    std::shared_ptr<AppBundleSource> bundles;
    // Where a desktop entry's bare program name is looked up (PATH's form).
    std::string searchPath = "/usr/local/bin:/usr/bin:/bin";
};

// Nothing when no executable can be read for the path: a missing or unreadable file, or a
// desktop entry without a program that resolves. A desktop entry gives its Name= as the
// display name and its own path as the bundle path.
std::optional<AppIdentity> appIdentityForBundle(const std::string& pickedPath,
                                                const SignatureSources& sources);

}  // namespace velmora
