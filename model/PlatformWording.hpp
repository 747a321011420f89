#pragma once
// The texts that name a macOS place, device, vendor or mechanism, and what a Linux user reads in
// their place, as one table: every such text of both deliverables comes from here. Everything
// else of a text, and every stored value (JSON keys, signer kinds, identifiers), stays as it is.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct WordingRow {
    std::string_view mac;
    std::string_view onLinux;
    // A whole text (a label such as "Apple"), or a phrase replaced wherever it appears.
    bool wholeText = false;
};

const std::vector<WordingRow>& linuxWordingTable();

// A whole label: the Linux text of a row whose text it is, else the label unchanged.
std::string_view linuxLabel(std::string_view label);

// A sentence with every phrase of the table replaced (the longest first where two start at
// the same place); a whole-text row applies only to the whole sentence. "{prefix}" in a
// replacement stands for the app's install prefix.
std::string linuxWording(std::string_view text, std::string_view installPrefix = "/usr");

}  // namespace velmora
