#pragma once
// Turns the audit token of a flow or DNS query into the identity of the program behind it.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/AppIdentity.hpp"
#include "platform/identity/AppBundle.hpp"
#include "platform/identity/CodeIdentity.hpp"
#include "platform/identity/CodeRequirement.hpp"

namespace velmora {

// teamRequirementText() (platform/identity/CodeRequirement.hpp) is the one requirement text naming the
// maker's team; the resolver's signer test and the control channel's peer check both use it.

// Two-digit lower-case hexadecimal texts, one per byte; the caller joins them.
std::vector<std::string> hexString(std::string_view bytes);

class AppIdentityResolver {
  public:
    static constexpr std::size_t kCapacity = 1024;

    // The system's code identity and bundles.
    AppIdentityResolver();
    AppIdentityResolver(std::shared_ptr<CodeIdentitySource> code,
                        std::shared_ptr<AppBundleSource> bundles);

    // The identity behind a token: the kernel's for an absent or empty token, otherwise from
    // the cache or resolved afresh. Never fails.
    AppIdentity identity(const std::optional<std::string>& auditToken);
    // The uncached resolution.
    AppIdentity resolve(const std::string& auditToken);

    // The bundles that enclose an executable, outermost first.
    static std::vector<std::string> bundlePaths(std::string_view executablePath);
    std::string displayName(std::string_view bundlePath);

    static AppIdentity kernelIdentity();
    static AppIdentity unknownProcessIdentity();

  private:
    // A requirement compiled on first use; one that fails to compile stays absent for good.
    struct LazyRequirement {
        explicit LazyRequirement(std::string_view t) : text(t) {}
        std::string_view text;
        std::once_flag once;
        std::optional<CodeRequirement> compiled;
    };
    bool satisfies(LazyRequirement& requirement, const CodeFacts& facts);

    std::shared_ptr<CodeIdentitySource> code_;
    std::shared_ptr<AppBundleSource> bundles_;

    std::unordered_map<std::string, AppIdentity> cache_;
    std::deque<std::string> order_;  // the cache's keys, oldest first
    std::mutex lock_;
    const std::size_t capacity_ = kCapacity;

    LazyRequirement appleReq_{kAppleRequirementText};
    LazyRequirement appStoreReq_{kAppStoreRequirementText};
    LazyRequirement developerIDReq_{kDeveloperIDRequirementText};
    LazyRequirement velmoraReq_{teamRequirementText()};
};

}  // namespace velmora
