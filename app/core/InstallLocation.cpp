/*
 * Compares resolved paths as text to tell whether the executable lies in the build tree or the
 * install prefix.
 */
#include "app/core/InstallLocation.hpp"

namespace velmora {

bool isInsideFolder(std::string_view resolvedPath, std::string_view prefix) {
    while (prefix.size() > 1 && prefix.back() == '/') prefix.remove_suffix(1);
    if (prefix.empty()) return false;
    if (prefix == "/") return resolvedPath.size() > 1 && resolvedPath.front() == '/';
    // With prefix "/usr/local", "/usr/local/" fails and "/usr/local/a" passes: something must
    // follow the slash.
    return resolvedPath.size() > prefix.size() + 1 &&
           resolvedPath.substr(0, prefix.size()) == prefix && resolvedPath[prefix.size()] == '/';
}

bool InstallLocation::runsFromInstallPrefix() const {
    if (!buildTree.empty() && isInsideFolder(executablePath, buildTree)) return true;
    return isInsideFolder(executablePath, installPrefix);
}

}  // namespace velmora
