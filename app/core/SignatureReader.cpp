/*
 * Finds the executable behind a picked path and lets AppIdentityResolver judge it from its static
 * code facts. A desktop entry is read, parsed and its program looked up on the search path, while
 * another path is only made canonical. Both ways meet at one check that the executable has code
 * facts before the resolver runs.
 */
#include "app/core/SignatureReader.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/DesktopEntry.hpp"
#include "filter/identity/AppIdentityResolver.hpp"

namespace velmora {

namespace {

bool isDesktopEntry(const std::string& path) {
    return std::filesystem::path(path).extension() == ".desktop";
}

std::optional<std::string> readSmallFile(const std::string& path) {
    std::error_code error;
    // With an error_code a missing path gives false here instead of an exception.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    // A desktop entry is a few kilobytes; anything far larger is not one.
    if (std::filesystem::file_size(path, error) > (1u << 20) || error) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<AppIdentity> appIdentityForBundle(const std::string& pickedPath,
                                                const SignatureSources& sources) {
    std::optional<std::string> executable;
    std::optional<DesktopEntry> entry;
    if (isDesktopEntry(pickedPath)) {
        auto text = readSmallFile(pickedPath);
        if (!text) return std::nullopt;
        entry = parseDesktopEntry(*text);
        auto program = entry->exec ? desktopExecProgram(*entry->exec) : std::nullopt;
        if (program) executable = resolveProgram(*program, sources.searchPath);
    } else {
        std::error_code error;
        auto canonical = std::filesystem::canonical(pickedPath, error);
        // The canonical path has its symbolic links followed, so a link and its target give the
        // same executable.
        if (!error) executable = canonical.string();
    }
    if (!executable || !sources.staticCode->codeFacts(*executable)) return std::nullopt;

    AppIdentityResolver resolver(sources.staticCode, sources.bundles);
    AppIdentity identity = resolver.resolve(*executable);
    if (entry) {
        // An entry with no name, or an empty one, keeps the display name the resolver chose.
        if (entry->name && !entry->name->empty()) identity.displayName = *entry->name;
        identity.bundlePath = pickedPath;
    }
    return identity;
}

}  // namespace velmora
