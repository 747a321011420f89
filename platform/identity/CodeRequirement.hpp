#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/identity/CodeIdentity.hpp"

// Code requirements: the few requirement texts the system uses, compiled to predicates over
// CodeFacts. Any other text fails to compile, so it can never be satisfied by accident.
namespace velmora {

// The maker's team identifier (the model's build constant).
std::string_view makerTeamID();

// "anchor apple generic and certificate leaf[subject.OU] = \"<team>\"" for the maker's team.
const std::string& teamRequirementText();

inline constexpr std::string_view kAppleRequirementText = "anchor apple";
inline constexpr std::string_view kAppStoreRequirementText =
    "anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.9] exists";
inline constexpr std::string_view kDeveloperIDRequirementText =
    "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
    "leaf[field.1.2.840.113635.100.6.1.13] exists";

class CodeRequirement {
  public:
    // Nothing for a text that is not one of the known requirements.
    static std::optional<CodeRequirement> compile(std::string_view text);

    bool isSatisfiedBy(const CodeFacts& facts) const;

  private:
    enum class Kind { system, appStore, developerID, makerTeam };
    explicit CodeRequirement(Kind kind) : kind_(kind) {}
    Kind kind_;
};

}  // namespace velmora
