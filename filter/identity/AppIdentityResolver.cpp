/*
 * Works out which program is behind an audit token: it reads the code facts, classifies the
 * signer, finds the enclosing bundles and builds a key from them. identity() is the cached way in
 * and resolve() does the work. The cache and its order queue change together under one lock, which
 * is released during resolution so that a slow lookup does not hold up other threads. A token
 * without code facts yields a fallback identity, not an error.
 */
#include "filter/identity/AppIdentityResolver.hpp"

#include "model/PlatformWording.hpp"
#include "platform/identity/LinuxCodeIdentity.hpp"

namespace velmora {
namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string lastComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

}  // namespace

std::vector<std::string> hexString(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<std::string> out;
    out.reserve(bytes.size());
    // Reading the bytes as unsigned keeps those above 127 from giving a negative index; byte 0xAF
    // becomes "af".
    for (unsigned char c : bytes) out.push_back({digits[c >> 4], digits[c & 15]});
    return out;
}

// The aliasing constructor with an empty owner makes a pointer that never deletes the shared
// instance, so that instance must outlive the resolver.
AppIdentityResolver::AppIdentityResolver()
    : AppIdentityResolver(std::shared_ptr<CodeIdentitySource>(std::shared_ptr<void>(),
                                                              &LinuxCodeIdentity::shared()),
                          std::make_shared<LinuxAppBundles>()) {}

AppIdentityResolver::AppIdentityResolver(std::shared_ptr<CodeIdentitySource> code,
                                         std::shared_ptr<AppBundleSource> bundles)
    : code_(std::move(code)), bundles_(std::move(bundles)) {}

// An identity without signing information, bundle or code hash.
static AppIdentity bareIdentity(std::string key, std::string displayName, std::string path,
                                SignerKind signer) {
    AppIdentity id;
    id.key = std::move(key);
    id.displayName = std::move(displayName);
    id.path = std::move(path);
    id.signer = signer;
    return id;
}

AppIdentity AppIdentityResolver::kernelIdentity() {
    return bareIdentity("kernel", std::string(linuxLabel("macOS (kernel)")),
                        "/System/Library/Kernels/kernel", SignerKind::kernel);
}

AppIdentity AppIdentityResolver::unknownProcessIdentity() {
    return bareIdentity("path:unknown", "Unknown process", "Unknown", SignerKind::unsigned_);
}

AppIdentity AppIdentityResolver::identity(const std::optional<std::string>& auditToken) {
    if (!auditToken || auditToken->empty()) return kernelIdentity();
    {
        std::lock_guard guard(lock_);
        auto it = cache_.find(*auditToken);
        if (it != cache_.end()) return it->second;
    }
    AppIdentity resolved = resolve(*auditToken);
    std::lock_guard guard(lock_);
    // Two threads may resolve the same token at once; the later store wins.
    if (cache_.insert_or_assign(*auditToken, resolved).second) {
        // Only a new key enters the queue, so queue and cache hold the same keys. Eviction goes by
        // first insertion, not last use: the 1025th key pushes out the oldest.
        if (order_.size() >= capacity_) {
            cache_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(*auditToken);
    }
    return resolved;
}

// call_once lets one thread compile while others wait, so `compiled` can be read afterwards
// without lock_.
bool AppIdentityResolver::satisfies(LazyRequirement& requirement, const CodeFacts& facts) {
    std::call_once(requirement.once,
                   [&] { requirement.compiled = CodeRequirement::compile(requirement.text); });
    return requirement.compiled && requirement.compiled->isSatisfiedBy(facts);
}

AppIdentity AppIdentityResolver::resolve(const std::string& auditToken) {
    auto facts = code_->codeFacts(auditToken);
    if (!facts) return unknownProcessIdentity();

    AppIdentity id;
    id.path = facts->path.value_or("Unknown");
    if (facts->signing) {
        id.signingID = facts->signing->identifier;
        id.teamID = facts->signing->teamIdentifier;
        if (facts->signing->unique) {
            std::string hex;
            for (const auto& pair : hexString(*facts->signing->unique)) hex += pair;
            id.cdHash = hex;
        }
    }

    // The first match decides, so the order matters: a missing identifier means unsigned whatever
    // `valid` says, and invalid code never reaches the requirement tests. The maker's own team
    // requirement also yields developerID.
    if (!id.signingID)
        id.signer = SignerKind::unsigned_;
    else if (!facts->valid)
        id.signer = SignerKind::invalid;
    else if (satisfies(appleReq_, *facts))
        id.signer = SignerKind::apple;
    else if (satisfies(appStoreReq_, *facts))
        id.signer = SignerKind::appStore;
    else if (id.teamID && satisfies(developerIDReq_, *facts))
        id.signer = SignerKind::developerID;
    else if (id.teamID && satisfies(velmoraReq_, *facts))
        id.signer = SignerKind::developerID;
    else
        id.signer = SignerKind::adhoc;

    // The outermost bundle supplies the path, the innermost the name and bundle id, so a helper
    // inside an app points to that app but shows its own name.
    auto bundles = bundlePaths(id.path);
    if (bundles.empty()) {
        id.displayName = lastComponent(id.path);
    } else {
        id.bundlePath = bundles.front();
        id.displayName = displayName(bundles.back());
        if (auto info = bundles_->open(bundles.back()); info && nonEmpty(info->identifier))
            id.bundleID = info->identifier;
    }

    // A team or Apple key does not depend on where the file lies. Ad hoc, invalid and unsigned
    // code is keyed by path, because the identifier it claims is not vouched for.
    if ((id.signer == SignerKind::appStore || id.signer == SignerKind::developerID) && id.teamID &&
        id.signingID)
        id.key = "team:" + *id.teamID + ":" + *id.signingID;
    else if (id.signer == SignerKind::apple && id.signingID)
        id.key = "apple:" + *id.signingID;
    else
        id.key = "path:" + id.path;
    return id;
}

// Grows the path piece by piece and records each prefix that ends in a bundle extension.
// "/Applications/A.app/Contents/XPCServices/B.xpc/Contents/MacOS/B" gives "/Applications/A.app",
// then "/Applications/A.app/Contents/XPCServices/B.xpc". Empty pieces are dropped, so doubled
// slashes collapse.
std::vector<std::string> AppIdentityResolver::bundlePaths(std::string_view executablePath) {
    std::vector<std::string> result;
    std::string prefix;
    size_t pos = 0;
    while (pos <= executablePath.size()) {
        size_t slash = executablePath.find('/', pos);
        std::string_view piece = executablePath.substr(
            pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (!piece.empty()) {
            prefix += '/';
            prefix += piece;
            for (std::string_view ext : {".app", ".appex", ".xpc", ".systemextension"}) {
                if (endsWith(piece, ext)) {
                    result.push_back(prefix);
                    break;
                }
            }
        }
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return result;
}

// Without a usable name in the bundle's info, the directory name serves, less its last extension:
// "My.Tool.app" gives "My.Tool".
std::string AppIdentityResolver::displayName(std::string_view bundlePath) {
    if (auto info = bundles_->open(bundlePath)) {
        if (nonEmpty(info->displayName)) return *info->displayName;
        if (nonEmpty(info->name)) return *info->name;
    }
    std::string name = lastComponent(bundlePath);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace velmora
