// The trust settings of this build: the maker's key and, in a development build, the key that
// the build tree made for itself with the manifests it signed.
#include "platform/identity/LinuxCodeIdentity.hpp"

#include "platform/crypto/Crypto.hpp"

#ifndef VELMORA_RELEASE_BUILD
#include "platform/identity/DevTrustKey.hpp"
#endif

namespace velmora {

LinuxCodeIdentity::Options LinuxCodeIdentity::buildOptions() {
    Options options;
    std::string team(makerTeamID());
    if (auto key = fromHex(VELMORA_MAKER_PUBLIC_KEY); key && key->size() == 32)
        options.keys.push_back({team, *key});
    options.manifestDirs.push_back(VELMORA_INSTALLED_TRUST_DIR);
#ifndef VELMORA_RELEASE_BUILD
    if (auto key = fromHex(VELMORA_DEV_TRUST_KEY); key && key->size() == 32)
        options.keys.push_back({team, *key});
    options.manifestDirs.push_back(VELMORA_DEV_TRUST_DIR);
#endif
    return options;
}

}  // namespace velmora
