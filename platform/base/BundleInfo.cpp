/*
 * Reads three text values from a JSON file beside the executable, on top of built-in fallbacks.
 * mainBundleInfo() finds the file through pathBeside() and fromFile(), and fromJSON() overwrites
 * the defaults of a fresh BundleInfo one key at a time.
 */
#include "platform/base/BundleInfo.hpp"

#include <nlohmann/json.hpp>

#include "platform/base/Files.hpp"
#include "platform/base/ProcessEnvironment.hpp"

namespace velmora {
namespace {
// Leaves `into` as it was unless the key holds a non-empty string, which is how the member
// defaults survive.
void takeText(const nlohmann::json& object, const char* key, std::string& into) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        into = it->get<std::string>();
    }
}
}  // namespace

BundleInfo BundleInfo::fromJSON(std::string_view text) {
    BundleInfo info;
    // With exceptions off, malformed text comes back as a discarded value instead of a throw.
    auto root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return info;
    if (auto ext = root.find("NetworkExtension"); ext != root.end() && ext->is_object()) {
        takeText(*ext, "NEMachServiceName", info.machServiceName);
    }
    takeText(root, "CFBundleShortVersionString", info.shortVersion);
    takeText(root, "CFBundleVersion", info.bundleVersion);
    return info;
}

BundleInfo BundleInfo::fromFile(const std::string& path) {
    auto text = readFile(path);
    return text ? fromJSON(*text) : BundleInfo{};
}

std::string BundleInfo::pathBeside(const std::string& executable) {
    return executable + ".info.json";
}

const BundleInfo& mainBundleInfo() {
    static const BundleInfo info = [] {
        std::string executable = executablePath();
        return executable.empty() ? BundleInfo{}
                                  : BundleInfo::fromFile(BundleInfo::pathBeside(executable));
    }();
    return info;
}

}  // namespace velmora
