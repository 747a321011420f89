#pragma once

#include <string>
#include <string_view>

namespace velmora {

inline constexpr const char* kDefaultMachServiceName = "K8RW2TF417.net.velmoravpn.firewall.xpc";
inline constexpr const char* kDefaultShortVersion = "1.0";
inline constexpr const char* kDefaultBundleVersion = "1";

// The bundle's info file: "<executable>.info.json" beside the program, with the keys
// "NetworkExtension" → "NEMachServiceName", "CFBundleShortVersionString" and
// "CFBundleVersion". Each missing, empty or non-text value takes its fallback; a missing
// or malformed file gives all three fallbacks.
struct BundleInfo {
    std::string machServiceName = kDefaultMachServiceName;
    std::string shortVersion = kDefaultShortVersion;
    std::string bundleVersion = kDefaultBundleVersion;

    static BundleInfo fromJSON(std::string_view text);
    static BundleInfo fromFile(const std::string& path);
    static std::string pathBeside(const std::string& executable);  // executable + ".info.json"
};

// The running program's info, read once.
const BundleInfo& mainBundleInfo();

}  // namespace velmora
