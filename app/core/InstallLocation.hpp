#pragma once
// Where the app runs from decides whether it may install the filtering service: only a copy
// inside the install prefix (or a development build, which counts as installed) installs it.

#include <string>
#include <string_view>

namespace velmora {

// True when `resolvedPath` (symbolic links already resolved) lies inside the folder `prefix`:
// it begins with the prefix followed by a slash, so "/usr/localx/app" is not inside "/usr/local".
bool isInsideFolder(std::string_view resolvedPath, std::string_view prefix);

// The folders a running copy counts as installed in, and the check against them.
struct InstallLocation {
    std::string executablePath;  // resolved
    std::string installPrefix;   // resolved
    std::string buildTree;       // resolved; empty for a release build

    bool runsFromInstallPrefix() const;
};

}  // namespace velmora
