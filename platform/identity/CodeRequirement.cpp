/*
 * Turns a requirement text into one of four kinds, then judges code facts by that kind. Nothing is
 * parsed: the text must equal a known one, character for character.
 */
#include "platform/identity/CodeRequirement.hpp"

#include "model/Vendor.hpp"

namespace velmora {

std::string_view makerTeamID() {
    return kTeamIdentifier;
}

const std::string& teamRequirementText() {
    // Built on the first call and kept, so the returned reference stays good for later callers.
    static const std::string text = "anchor apple generic and certificate leaf[subject.OU] = \"" +
                                    std::string(makerTeamID()) + "\"";
    return text;
}

std::optional<CodeRequirement> CodeRequirement::compile(std::string_view text) {
    if (text == kAppleRequirementText) return CodeRequirement(Kind::system);
    if (text == kAppStoreRequirementText) return CodeRequirement(Kind::appStore);
    if (text == kDeveloperIDRequirementText) return CodeRequirement(Kind::developerID);
    if (text == teamRequirementText()) return CodeRequirement(Kind::makerTeam);
    return std::nullopt;
}

bool CodeRequirement::isSatisfiedBy(const CodeFacts& facts) const {
    // Facts that are not valid fail each kind, whatever their anchor says.
    if (!facts.valid) return false;
    switch (kind_) {
        case Kind::system:
            return facts.anchor == CodeAnchor::system;
        case Kind::appStore:
            return facts.anchor == CodeAnchor::vendorAppStore;
        case Kind::developerID:
            return facts.anchor == CodeAnchor::vendorDeveloperID;
        // Either vendor anchor will do, but the team must match too; an absent team identifier
        // equals no text, so it fails.
        case Kind::makerTeam:
            // The team comes from the manifest that a trusted key signed, never from the process.
            return (facts.anchor == CodeAnchor::vendorDeveloperID ||
                    facts.anchor == CodeAnchor::vendorAppStore) &&
                   facts.signing && facts.signing->teamIdentifier == makerTeamID();
    }
    return false;
}

}  // namespace velmora
