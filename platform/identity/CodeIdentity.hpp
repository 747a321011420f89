#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// What the system knows about the code behind an audit token, in place of code signing.
namespace velmora {

// Who vouches for an executable.
enum class CodeAnchor {
    none,               // nobody, or only the executable itself (ad hoc)
    system,             // the operating system: an installed package whose checksum matches
    vendorDeveloperID,  // a trusted vendor key, distributed directly
    vendorAppStore,     // a trusted vendor key, distributed through a store
};

// The signing information of the executable on disk. A missing piece stays absent.
struct CodeSigningInfo {
    std::optional<std::string> identifier;
    std::optional<std::string> teamIdentifier;
    std::optional<std::string> unique;  // raw code hash bytes (SHA-256 of the executable)
};

struct CodeFacts {
    std::optional<std::string> path;  // where the executable lives; absent when unknown
    std::optional<CodeSigningInfo> signing;
    // The executable matches what vouches for it, and nothing steered the running process.
    bool valid = false;
    CodeAnchor anchor = CodeAnchor::none;
};

// The platform side of code identity: facts about the process behind an audit token.
class CodeIdentitySource {
  public:
    virtual ~CodeIdentitySource() = default;
    // Nothing when no running process matches the token or its executable cannot be had.
    virtual std::optional<CodeFacts> codeFacts(std::string_view auditToken) = 0;
};

// Facts that tests set per token.
class InMemoryCodeIdentity final : public CodeIdentitySource {
  public:
    void set(std::string token, CodeFacts facts);
    void remove(const std::string& token);
    std::optional<CodeFacts> codeFacts(std::string_view auditToken) override;
    // How many times facts were asked for (to see the caller's cache at work).
    int lookups() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, CodeFacts, std::less<>> facts_;
    int lookups_ = 0;
};

}  // namespace velmora
