#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The information dictionary of an application bundle (a directory whose name ends in ".app",
// ".appex", ".xpc" or ".systemextension").
namespace velmora {

struct AppBundleInfo {
    std::optional<std::string> displayName;  // "CFBundleDisplayName"
    std::optional<std::string> name;         // "CFBundleName"
    std::optional<std::string> identifier;   // "CFBundleIdentifier"
};

class AppBundleSource {
  public:
    virtual ~AppBundleSource() = default;
    // Nothing when no bundle opens at the path.
    virtual std::optional<AppBundleInfo> open(std::string_view bundlePath) = 0;
};

class InMemoryAppBundles final : public AppBundleSource {
  public:
    void set(std::string path, AppBundleInfo info) { bundles_[std::move(path)] = std::move(info); }
    std::optional<AppBundleInfo> open(std::string_view bundlePath) override;

  private:
    std::map<std::string, AppBundleInfo, std::less<>> bundles_;
};

// On Linux a bundle keeps its dictionary as JSON, in "Contents/Info.json" or "Info.json".
class LinuxAppBundles final : public AppBundleSource {
  public:
    std::optional<AppBundleInfo> open(std::string_view bundlePath) override;
};

}  // namespace velmora
