/*
 * Reads an application bundle's display name, name and identifier, either from a map filled
 * beforehand or from a JSON file inside the bundle directory.
 */
#include "platform/identity/AppBundle.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace velmora {

std::optional<AppBundleInfo> InMemoryAppBundles::open(std::string_view bundlePath) {
    auto it = bundles_.find(bundlePath);
    if (it == bundles_.end()) return std::nullopt;
    return it->second;
}

std::optional<AppBundleInfo> LinuxAppBundles::open(std::string_view bundlePath) {
    for (const char* name : {"/Contents/Info.json", "/Info.json"}) {
        std::ifstream in(std::string(bundlePath) + name);
        if (!in) continue;
        auto doc = nlohmann::json::parse(in, nullptr, false);
        // With exceptions turned off, a parse failure gives a discarded value, which is no object.
        // The search ends here, so Info.json is not tried after a broken Contents/Info.json.
        if (!doc.is_object()) return std::nullopt;
        auto text = [&doc](const char* key) -> std::optional<std::string> {
            auto it = doc.find(key);
            if (it == doc.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        return AppBundleInfo{text("CFBundleDisplayName"), text("CFBundleName"),
                             text("CFBundleIdentifier")};
    }
    return std::nullopt;
}

}  // namespace velmora
