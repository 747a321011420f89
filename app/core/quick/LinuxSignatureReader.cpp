/*
 * Reads a picked file's identity by handing appIdentityForBundle() the Linux code and bundle
 * sources together with this process's PATH.
 */
#include "LinuxSignatureReader.hpp"

#include <cstdlib>
#include <memory>

#include "app/core/SignatureReader.hpp"
#include "platform/identity/LinuxCodeIdentity.hpp"

namespace velmora {

std::optional<AppIdentity> appIdentityForPickedFile(const std::string& path) {
    SignatureSources sources;
    sources.staticCode = std::make_shared<LinuxStaticCode>();
    sources.bundles = std::make_shared<LinuxAppBundles>();
    // An unset or empty PATH leaves the field at its default.
    if (const char* searchPath = std::getenv("PATH"); searchPath && *searchPath)
        sources.searchPath = searchPath;
    return appIdentityForBundle(path, sources);
}

}  // namespace velmora
