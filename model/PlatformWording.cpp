#include "model/PlatformWording.hpp"

namespace velmora {

const std::vector<WordingRow>& linuxWordingTable() {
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
    };
    return rows;
}

std::string_view linuxLabel(std::string_view label) {
    for (const auto& row : linuxWordingTable()) {
        if (row.mac == label) return row.onLinux;
    }
    return label;
}

std::string linuxWording(std::string_view text, std::string_view installPrefix) {
    const auto& rows = linuxWordingTable();
    for (const auto& row : rows) {
        if (row.wholeText && row.mac == text) return std::string(row.onLinux);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const WordingRow* best = nullptr;
        for (const auto& row : rows) {
            if (row.wholeText || text.compare(i, row.mac.size(), row.mac) != 0) continue;
            if (!best || row.mac.size() > best->mac.size()) best = &row;
        }
        if (!best) {
            out.push_back(text[i++]);
            continue;
        }
        std::string_view replacement = best->onLinux;
        if (auto at = replacement.find("{prefix}"); at != std::string_view::npos) {
            out.append(replacement.substr(0, at));
            out.append(installPrefix);
            out.append(replacement.substr(at + 8));
        } else {
            out.append(replacement);
        }
        i += best->mac.size();
    }
    return out;
}

}  // namespace velmora
