/*
 * Swaps a macOS phrase for its Linux wording by a linear search for an exact, case-sensitive match
 * of the whole phrase; a sentence that merely contains a table phrase comes back as it was.
 */
#include "app/core/LinuxWording.hpp"

#include <array>
#include <utility>

namespace velmora {
namespace {

// Keep the size equal to the number of rows: a spare slot would be an empty pair that matches an
// empty phrase.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kWording = {{
    {"this Mac", "this computer"},
    {"This Mac", "This computer"},
    {"on this Mac", "on this computer"},
    {"Restart your Mac to finish installing the firewall.",
     "Restart your computer to finish installing the firewall."},
    {"macOS kernel", "Linux kernel"},
    {"macOS (kernel)", "Linux (kernel)"},
    {"Apple", "Debian"},
    {"Signed by Apple", "Part of Debian"},
    {"an essential Apple service", "an essential system service"},
    {"an essential Apple network service", "an essential system network service"},
    {"Mac App Store", "App store"},
    {"System Settings › General › Login Items & Extensions",
     "the system's authentication dialog"},
    {"Waiting for macOS approval", "Waiting for approval"},
    {"macOS didn't allow that:", "The system didn't allow that:"},
    {"Show in Finder", "Show in Files"},
    {"⌘", "Ctrl+"},
}};

}  // namespace

std::string_view linuxWording(std::string_view phrase) {
    for (const auto& [parts, linux] : kWording) {
        if (parts == phrase) return linux;
    }
    // This view still points at the caller's text, so it lives no longer than that text.
    return phrase;
}

}  // namespace velmora
