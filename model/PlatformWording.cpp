/*
 * Turns texts written for macOS into their Linux wording with the help of one constant table.
 * linuxLabel compares a complete label with every row, while linuxWording tries the whole-text
 * rows first and otherwise walks the sentence once from left to right, swapping phrases as it
 * meets them. Replaced text is not scanned again, so the output of one row cannot set off another.
 */
#include "model/PlatformWording.hpp"

namespace velmora {

const std::vector<WordingRow>& linuxWordingTable() {
    // Row order has no effect while each `mac` text occurs once. A phrase row needs a non-empty
    // `mac`: an empty one would match everywhere and move the scan in linuxWording forward by
    // nothing.
    static const std::vector<WordingRow> rows = {
        {"this Mac", "this computer"},
        {"This Mac", "This computer"},
        {"Restart your Mac to finish installing the firewall.",
         "Restart your computer to finish installing the firewall."},
        {"macOS kernel", "Linux kernel"},
        {"macOS (kernel)", "Linux (kernel)"},
        {"macOS itself", "Linux itself"},
        {"Apple", "Debian", true},
        {"Signed by Apple", "Part of Debian", true},
        {"Apple software", "Debian software"},
        {"an essential Apple network service", "an essential system network service"},
        {"an essential Apple service", "an essential system service"},
        {"Mac App Store", "App store"},
        {"System Settings \u203A General \u203A Login Items & Extensions",
         "the system's authentication dialog"},
        {"Waiting for macOS approval", "Waiting for approval"},
        {"macOS didn't allow that:", "The system didn't allow that:"},
        {"macOS didn't report a host name", "The system didn't report a host name"},
        {"Show in Finder", "Show in Files"},
        {"Move VelmoraVPN Firewall to your Applications folder",
         "Install VelmoraVPN Firewall to {prefix}"},
        {"Move VelmoraVPN Firewall to the Applications folder",
         "Install VelmoraVPN Firewall to {prefix}"},
        {"move the app to the Bin", "remove the app"},
        {"\u2318", "Ctrl+"},
        // Settings, recovery and the first run.
        {"your Mac", "your computer"},
        {"signed by Apple", "that are part of Debian"},
        {"macOS gives only", "the system gives only"},
        {"Allow notifications in macOS\u2026", "Allow notifications", true},
        {"macOS didn't let", "The system didn't let"},
        {"Also possible in System Settings \u203A Network \u203A Filters.",
         "Also possible by stopping the velmora-filter service."},
        {"Try System Settings \u203A Network \u203A Filters.",
         "Try stopping the velmora-filter service."},
        {"its system extension", "its service"},
        // Stopping and disabling the unit leaves the service's data in place.
        {"Rules and history inside the extension are deleted with it.",
         "Rules and history stay in the service's data folder."},
        {"macOS will ask twice.", "The system will ask twice."},
        {"when macOS asks", "when the system asks"},
        {"macOS needs you", "The system needs you"},
        {"macOS only installs firewall extensions from there.",
         "Only a copy installed there can install the filtering service."},
        {"Allow the system extension", "Allow the filtering service", true},
        {"Open System Settings \u203A General \u203A Login Items & Extensions \u203A Network "
         "Extensions and turn on VelmoraVPN Firewall.",
         "Confirm the system's authentication dialog to start VelmoraVPN Firewall's filtering "
         "service.",
         true},
        {"Waiting for you to allow the extension in System Settings.",
         "Waiting for you to confirm the system's authentication dialog.", true},
        {"Open System Settings", "Ask again", true},
        // The protection screens' sentences.
        {"checked by macOS", "checked by the system"},
        {"macOS's own VPN services", "the system's own VPN services"},
        {"macOS lets traffic through", "the system lets traffic through"},
        {"Lets macOS show", "Lets the system show"},
        // The rules screen and the rule editor.
        {"the Apple services it needs", "the system services it needs"},
        {"macOS VPN agents", "the system's VPN agents"},
        {"when macOS reports", "when the system reports"},
    };
    return rows;
}

std::string_view linuxLabel(std::string_view label) {
    for (const auto& row : linuxWordingTable()) {
        if (row.mac == label) return row.onLinux;
    }
    // The view returned here is the caller's own text, so it lives only as long as that does; a
    // matched row gives a view of a literal instead.
    return label;
}

std::string linuxWording(std::string_view text, std::string_view installPrefix) {
    const auto& rows = linuxWordingTable();
    // This pass must come before the scan: the long "Open System Settings" instruction contains a
    // phrase that has its own row, and the scan would replace just that part. It also keeps
    // "Apple" inside a longer sentence from becoming "Debian".
    for (const auto& row : rows) {
        if (row.wholeText && row.mac == text) return std::string(row.onLinux);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const WordingRow* best = nullptr;
        for (const auto& row : rows) {
            // Near the end of the text compare() sees only the bytes that are left, so a phrase
            // longer than the rest simply does not match.
            if (row.wholeText || text.compare(i, row.mac.size(), row.mac) != 0) continue;
            if (!best || row.mac.size() > best->mac.size()) best = &row;
        }
        if (!best) {
            // Copying single bytes keeps UTF-8 intact, because the phrases start on a character's
            // first byte and so cannot match inside one.
            out.push_back(text[i++]);
            continue;
        }
        std::string_view replacement = best->onLinux;
        if (auto at = replacement.find("{prefix}"); at != std::string_view::npos) {
            out.append(replacement.substr(0, at));
            out.append(installPrefix);
            // 8 is the length of "{prefix}"; only its first occurrence is filled in. With "/usr"
            // the row gives "Install VelmoraVPN Firewall to /usr".
            out.append(replacement.substr(at + 8));
        } else {
            out.append(replacement);
        }
        // Advances by the length of the matched phrase, not of its replacement: "this Mac" moves 8
        // bytes on while 13 are written. The "Restart your Mac" sentence is likewise skipped
        // whole, so the "your Mac" row never sees it.
        i += best->mac.size();
    }
    return out;
}

}  // namespace velmora
