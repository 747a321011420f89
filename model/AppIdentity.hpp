#pragma once
// A program as identified by its code signature.

#include <optional>
#include <string>

#include "model/Reflection.hpp"

namespace velmora {

// How a program is signed; `kernel` stands for traffic with no process attached. The C++ name
// `unsigned_` is the case "unsigned".
VELMORA_ENUM(SignerKind, apple, appStore, developerID, adhoc, unsigned_, invalid, kernel)

struct AppIdentity {
    std::string key{};  // what rules, app profiles and prompts refer to the app by
    std::string displayName{};
    std::optional<std::string> signingID{};
    std::optional<std::string> teamID{};
    std::optional<std::string> bundleID{};
    std::string path{};  // the program's executable
    std::optional<std::string> bundlePath{};
    SignerKind signer = SignerKind::unsigned_;
    std::optional<std::string> cdHash{};

    // The maker's own signed program: team identifier exactly kTeamIdentifier and signed through
    // the App Store or as an identified developer.
    bool isVendorSigned() const;
    // The label shown for the signature ("Apple", "VelmoraVPN (verified)", "Not signed", ...).
    std::string_view trustLabel() const;

    VELMORA_FIELDS(AppIdentity, key, displayName, signingID, teamID, bundleID, path, bundlePath,
                   signer, cdHash)
    VELMORA_VALUE_EQUALITY(AppIdentity)
};

}  // namespace velmora
