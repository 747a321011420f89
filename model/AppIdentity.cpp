/*
 * Judges a program from its signer kind and team identifier, and words that judgement for display;
 * the label asks the vendor test rather than repeating it.
 */
#include "model/AppIdentity.hpp"

#include "model/PlatformWording.hpp"
#include "model/Vendor.hpp"

namespace velmora {

bool AppIdentity::isVendorSigned() const {
    // A matching teamID is not enough: with an adhoc or invalid signer the result is still false.
    // An absent teamID is ruled out before it is dereferenced.
    return teamID && *teamID == kTeamIdentifier &&
           (signer == SignerKind::appStore || signer == SignerKind::developerID);
}

std::string_view AppIdentity::trustLabel() const {
    switch (signer) {
        case SignerKind::apple:
            return linuxLabel("Apple");
        case SignerKind::appStore:
            return isVendorSigned() ? "VelmoraVPN (verified)" : linuxLabel("Mac App Store");
        case SignerKind::developerID:
            return isVendorSigned() ? "VelmoraVPN (verified)" : "Identified developer";
        case SignerKind::adhoc:
            return "Ad-hoc signature (no developer)";
        case SignerKind::unsigned_:
            return "Not signed";
        case SignerKind::invalid:
            return "Signature doesn't validate";
        case SignerKind::kernel:
            return linuxLabel("macOS kernel");
    }
    return "Not signed";
}

}  // namespace velmora
