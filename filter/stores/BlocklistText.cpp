#include "filter/stores/BlocklistText.hpp"

#include "filter/stores/DNSBlocklists.hpp"
#include "filter/engine/IPAddress.hpp"
#include "filter/engine/UnicodeText.hpp"

namespace velmora {
namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t validSequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

void addNameOfLine(std::string_view line, DomainHashSet& names, std::string& field) {
    if (auto comment = line.find('#'); comment != std::string_view::npos) {
        line = line.substr(0, comment);
    }
    // The last field: skip trailing blanks, then run back to the previous blank.
    std::size_t end = line.find_last_not_of(" \t");
    if (end == std::string_view::npos) return;
    std::size_t begin = line.find_last_of(" \t", end);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::string_view last = line.substr(begin, end + 1 - begin);

    std::size_t first = last.find_first_not_of('.');
    if (first == std::string_view::npos) return;  // only dots
    last = last.substr(first, last.find_last_not_of('.') + 1 - first);
    if (last.find('.') == std::string_view::npos) return;  // a single label

    // Lower-cased exactly as the names of DNS questions are, so a listed name with
    // letters beyond ASCII matches the question that names it.
    field.clear();
    appendLowercasedUTF8(field, {reinterpret_cast<const std::uint8_t*>(last.data()), last.size()});
    if (IPAddress::parse(field)) return;  // a hosts line's address, not a name
    names.insert(domainHash(field));
}

}  // namespace

std::string repairedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = validSequenceLength(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

DomainHashSet parseBlocklist(std::string_view text) {
    std::string repaired;
    std::size_t lines = 1;
    bool ascii = true;
    for (unsigned char c : text) {
        lines += c == '\n' || c == '\r';
        ascii = ascii && c < 0x80;
    }
    if (!ascii) {
        repaired = repairedUTF8(text);
        text = repaired;
    }
    // Room for one name per line, so the table is sized once; shrunk after when comment
    // lines or duplicates took much of that room.
    DomainHashSet names = DomainHashSet::withRoomFor(lines);
    std::string field;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) addNameOfLine(text.substr(start, end - start), names, field);
        start = end + 1;
    }
    names.shrinkToFit();
    return names;
}

}  // namespace velmora
