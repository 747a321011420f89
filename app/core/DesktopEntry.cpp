/*
 * Finds the executable file that a desktop entry's text leads to. desktopEntryExecutable chains
 * three steps: parseDesktopEntry takes the Exec value, desktopExecProgram its first word, and
 * resolveProgram turns that word into a canonical path. A step that yields nothing ends the chain
 * with nothing. Only resolveProgram asks the file system, through the overloads with error codes,
 * so a missing file gives nothing instead of an exception.
 */
#include "app/core/DesktopEntry.hpp"

#include <filesystem>
#include <system_error>

namespace velmora {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Dropping '\r' lets files with CRLF line ends parse too; otherwise the group header would
    // fail its exact comparison.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// std::filesystem::status follows symbolic links, so a link to an executable passes. One execute
// bit of the three is enough: mode 0744 passes, 0644 does not.
bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
           perms::none;
}

}  // namespace

DesktopEntry parseDesktopEntry(std::string_view text) {
    DesktopEntry entry;
    bool inMainGroup = false;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // The last line may lack a newline. npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Each header switches reading on or off, so an Exec key under "[Desktop Action New]"
            // is skipped.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        // Only the first '=' splits the line: "Exec=env A=1 app" has the value "env A=1 app".
        auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, equals));
        std::string_view value = trim(line.substr(equals + 1));
        // Only the untranslated keys; the first of each counts.
        if (key == "Name" && !entry.name) entry.name = std::string(value);
        if (key == "Exec" && !entry.exec) entry.exec = std::string(value);
    }
    return entry;
}

std::optional<std::string> desktopExecProgram(std::string_view exec) {
    exec = trim(exec);
    if (exec.empty()) return std::nullopt;
    std::string program;
    // The value "/opt/My App/run" %U, with its quotes, gives /opt/My App/run; what follows the
    // closing quote is ignored.
    if (exec.front() == '"') {
        // A quoted word: backslash escapes the next character; the closing quote is required.
        for (std::size_t i = 1; i < exec.size(); ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                program.push_back(exec[++i]);
            } else if (exec[i] == '"') {
                return program.empty() ? std::nullopt : std::optional(program);
            } else {
                program.push_back(exec[i]);
            }
        }
        return std::nullopt;
    }
    auto end = exec.find_first_of(" \t");
    program = std::string(exec.substr(0, end));
    // A field code (%f, %U, ...) is never a program.
    if (program.empty() || program.front() == '%') return std::nullopt;
    return program;
}

std::optional<std::string> resolveProgram(std::string_view program, std::string_view searchPath) {
    if (program.empty()) return std::nullopt;
    std::filesystem::path found;
    if (program.front() == '/') {
        found = std::filesystem::path(program);
        if (!isExecutableFile(found)) return std::nullopt;
    } else if (program.find('/') != std::string_view::npos) {
        return std::nullopt;
    } else {
        // Goes left to right and stops at the first executable found. With "bin::/usr/bin" only
        // /usr/bin is tried.
        while (true) {
            auto colon = searchPath.find(':');
            std::string_view dir = searchPath.substr(0, colon);
            // Only absolute directories: an empty or relative entry would mean the current one.
            if (!dir.empty() && dir.front() == '/') {
                auto candidate = std::filesystem::path(dir) / std::string(program);
                if (isExecutableFile(candidate)) {
                    found = candidate;
                    break;
                }
            }
            if (colon == std::string_view::npos) return std::nullopt;
            searchPath.remove_prefix(colon + 1);
        }
    }
    std::error_code error;
    // This can still fail after the check above, for example when the file has been removed in
    // between.
    auto canonical = std::filesystem::canonical(found, error);
    if (error) return std::nullopt;
    return canonical.string();
}

std::optional<std::string> desktopEntryExecutable(std::string_view entryText,
                                                  std::string_view searchPath) {
    const DesktopEntry entry = parseDesktopEntry(entryText);
    const auto program = entry.exec ? desktopExecProgram(*entry.exec) : std::nullopt;
    return program ? resolveProgram(*program, searchPath) : std::nullopt;
}

}  // namespace velmora
