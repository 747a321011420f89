#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The information dictionary of an application bundle (a directory whose name ends in ".app",
// ".appex", ".xpc" or ".systemextension").
namespace velmora::platform {

struct BundleInfo {
    std::optional<std::string> displayName;  // "CFBundleDisplayName"
    std::optional<std::string> name;         // "CFBundleName"
    std::optional<std::string> identifier;   // "CFBundleIdentifier"
};

class BundleSource {
public:
    virtual ~BundleSource() = default;
    // Nothing when no bundle opens at the path.
    virtual std::optional<BundleInfo> open(std::string_view bundlePath) = 0;
};

class InMemoryBundles final : public BundleSource {
public:
    void set(std::string path, BundleInfo info) { bundles_[std::move(path)] = std::move(info); }
    std::optional<BundleInfo> open(std::string_view bundlePath) override;

private:
    std::map<std::string, BundleInfo, std::less<>> bundles_;
};

// On Linux a bundle keeps its dictionary as JSON, in "Contents/Info.json" or "Info.json".
class LinuxBundles final : public BundleSource {
public:
    std::optional<BundleInfo> open(std::string_view bundlePath) override;
};

}  // namespace velmora::platform
