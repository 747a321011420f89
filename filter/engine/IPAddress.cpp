/*
 * Turns address text into bytes and back, and compares and classifies the results. Text enters
 * through IPAddress::parse, which strips what surrounds the address and tries the strict IPv4
 * reader before the IPv6 one; the bytes then pass through v4 or v6. Because v6 folds IPv4-mapped
 * addresses into IPv4, a host written either way compares, hashes and matches ranges alike.
 * parseCIDR takes its address from parse and checks the prefix length itself. Text that does not
 * fit gives an empty optional.
 */
#include "filter/engine/IPAddress.hpp"

#include <algorithm>

namespace velmora {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four decimal parts of 0 to 255 separated by dots, no leading zeros, nothing else: the
// conversion that the system's text-to-address function does for IPv4.
bool parseIPv4(std::string_view s, std::uint8_t* out) {
    int parts = 0;
    int value = 0;
    bool sawDigit = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            // A lone "0" passes, since no digit has been seen yet when it is read; the second
            // digit of "01" or "00" stops here.
            if (sawDigit && value == 0) return false;  // a leading zero
            value = value * 10 + (c - '0');
            if (value > 255) return false;
            if (!sawDigit) {
                // A part is counted at its first digit, so parts - 1 is the index of the part
                // being read.
                if (++parts > 4) return false;
                sawDigit = true;
            }
        } else if (c == '.' && sawDigit) {
            if (parts == 4) return false;
            out[parts - 1] = static_cast<std::uint8_t>(value);
            value = 0;
            sawDigit = false;
        } else {
            return false;
        }
    }
    if (parts < 4 || !sawDigit) return false;
    // No dot follows the fourth part, so it is stored here. On failure the earlier parts may
    // already be in `out`, so callers must ignore it then.
    out[3] = static_cast<std::uint8_t>(value);
    return true;
}

// Groups of up to four hex digits separated by colons, one "::" standing for at least one zero
// group, and an optional dotted IPv4 tail in the last 32 bits.
bool parseIPv6(std::string_view s, std::uint8_t* out) {
    // Built apart from `out`, which stays untouched unless the whole text is valid.
    std::array<std::uint8_t, 16> tmp{};
    std::size_t tp = 0;
    std::optional<std::size_t> gap;  // where "::" stands
    std::size_t i = 0;
    if (i < s.size() && s[i] == ':') {
        if (i + 1 >= s.size() || s[i + 1] != ':') return false;
        // Skips only the first colon of a leading "::"; the loop meets the second with no digits
        // read and records the gap at byte 0.
        ++i;
    }
    std::size_t token = i;
    int digits = 0;
    unsigned value = 0;
    while (i < s.size()) {
        const char c = s[i++];
        if (const int h = hexValue(c); h >= 0) {
            if (++digits > 4) return false;
            value = (value << 4) | static_cast<unsigned>(h);
            continue;
        }
        if (c == ':') {
            // Remembers where the next group starts: the first digits of a dotted tail are read as
            // hex before its dot shows what they are.
            token = i;
            if (digits == 0) {
                // A colon without digits before it completes a "::". A second one would leave the
                // number of zero groups in each gap open.
                if (gap) return false;
                gap = tp;
                continue;
            }
            if (i >= s.size()) return false;  // a single trailing colon
            if (tp + 2 > tmp.size()) return false;
            tmp[tp++] = static_cast<std::uint8_t>(value >> 8);
            tmp[tp++] = static_cast<std::uint8_t>(value);
            digits = 0;
            value = 0;
            continue;
        }
        // Reads the tail again from its first digit as decimal. parseIPv4 must use up all the
        // remaining text, so nothing can follow the tail, and clearing `digits` keeps its first
        // part from being stored again as a hex group.
        if (c == '.' && tp + 4 <= tmp.size() && parseIPv4(s.substr(token), &tmp[tp])) {
            tp += 4;
            digits = 0;
            i = s.size();
            break;
        }
        return false;
    }
    // The last group has no colon after it, so the loop has not stored it.
    if (digits > 0) {
        if (tp + 2 > tmp.size()) return false;
        tmp[tp++] = static_cast<std::uint8_t>(value >> 8);
        tmp[tp++] = static_cast<std::uint8_t>(value);
    }
    if (gap) {
        if (tp == tmp.size()) return false;
        // Moves the bytes after the gap to the end and zeroes the space between. For "fe80::1", tp
        // is 4 and the gap 2: bytes 2 and 3 go to 14 and 15, and the 12 bytes from 2 to 13 become
        // zero. The copy runs backward because source and target can overlap.
        const std::size_t moved = tp - *gap;
        std::copy_backward(tmp.begin() + static_cast<std::ptrdiff_t>(*gap),
                           tmp.begin() + static_cast<std::ptrdiff_t>(tp), tmp.end());
        std::fill_n(tmp.begin() + static_cast<std::ptrdiff_t>(*gap), tmp.size() - moved - *gap,
                    std::uint8_t{0});
        tp = tmp.size();
    }
    if (tp != tmp.size()) return false;
    std::copy(tmp.begin(), tmp.end(), out);
    return true;
}

// Takes values up to 255, as the buffer holds three digits. They are produced lowest first and
// written in reverse; the do loop makes 0 give "0".
void appendDecimal(std::string& out, unsigned value) {
    char digits[3];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out.push_back(digits[--n]);
}

void appendDotted(std::string& out, const std::uint8_t* b) {
    for (int i = 0; i < 4; ++i) {
        if (i != 0) out.push_back('.');
        appendDecimal(out, b[i]);
    }
}

}  // namespace

IPAddress IPAddress::v4(const std::array<std::uint8_t, 4>& bytes) {
    IPAddress a;
    a.family_ = Family::v4;
    std::copy(bytes.begin(), bytes.end(), a.bytes_.begin());
    return a;
}

IPAddress IPAddress::v6(const std::array<std::uint8_t, 16>& bytes) {
    const bool mapped =
        std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
        bytes[10] == 0xFF && bytes[11] == 0xFF;
    if (mapped) return v4({bytes[12], bytes[13], bytes[14], bytes[15]});
    IPAddress a;
    a.family_ = Family::v6;
    a.bytes_ = bytes;
    return a;
}

std::optional<IPAddress> IPAddress::parse(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    // Brackets go before the zone, so "[fe80::1%en0]" is reduced to "fe80::1".
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    if (const auto zone = text.find('%'); zone != std::string_view::npos) {
        text = text.substr(0, zone);
    }
    std::array<std::uint8_t, 4> four{};
    if (parseIPv4(text, four.data())) return v4(four);
    std::array<std::uint8_t, 16> sixteen{};
    if (!parseIPv6(text, sixteen.data())) return std::nullopt;
    return v6(sixteen);
}

std::string IPAddress::text() const {
    if (isV6()) return ipv6Text(bytes_);
    std::string out;
    appendDotted(out, bytes_.data());
    return out;
}

std::string ipv6Text(const std::array<std::uint8_t, 16>& bytes) {
    std::string out;
    std::array<unsigned, 8> words{};
    for (std::size_t i = 0; i < 8; ++i) words[i] = (bytes[2 * i] << 8u) | bytes[2 * i + 1];
    // The longest run of zero words (the first of equal runs), if at least two long.
    int bestBase = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (words[static_cast<std::size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && words[static_cast<std::size_t>(j)] == 0) ++j;
        if (j - i > bestLen) {
            bestBase = i;
            bestLen = j - i;
        }
        i = j;
    }
    if (bestLen < 2) bestBase = -1;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (bestBase != -1 && i >= bestBase && i < bestBase + bestLen) {
            // Writes one colon for the whole run. The second comes from the separator before the
            // next group, or from the end of the function when the run reaches the last group.
            if (i == bestBase) out.push_back(':');
            continue;
        }
        if (i != 0) out.push_back(':');
        // Six leading zero groups, or five followed by ffff, put the last 32 bits in dotted form.
        // "::1" keeps its hex form because its run is seven long and covers group 6.
        if (i == 6 && bestBase == 0 && (bestLen == 6 || (bestLen == 5 && words[5] == 0xFFFF))) {
            appendDotted(out, &bytes[12]);
            return out;
        }
        const unsigned w = words[static_cast<std::size_t>(i)];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (w >> shift) & 0xF;
            // Drops leading zeros but keeps the last digit: 0x0db8 gives "db8" and 0 gives "0".
            if (nibble == 0 && !started && shift != 0) continue;
            started = true;
            out.push_back(kHex[nibble]);
        }
    }
    if (bestBase != -1 && bestBase + bestLen == 8) out.push_back(':');
    return out;
}

// The first test that fits decides, and what fits none counts as internet.
NetScope IPAddress::scope() const {
    const auto& b = bytes_;
    if (isV4()) {
        if (b[0] == 10) return NetScope::localNetwork;
        if (b[0] == 100 && b[1] >= 64 && b[1] <= 127) return NetScope::localNetwork;
        if (b[0] == 127) return NetScope::loopback;
        if (b[0] == 169 && b[1] == 254) return NetScope::localNetwork;
        if (b[0] == 172 && b[1] >= 16 && b[1] <= 31) return NetScope::localNetwork;
        if (b[0] == 192 && b[1] == 168) return NetScope::localNetwork;
        if (b[0] >= 224 && b[0] <= 239) return NetScope::multicast;
        if (b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255) return NetScope::multicast;
        if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return NetScope::unknown;
        return NetScope::internet;
    }
    const bool zeroHead = std::all_of(b.begin(), b.begin() + 15, [](auto x) { return x == 0; });
    if (zeroHead && b[15] == 1) return NetScope::loopback;
    if (zeroHead && b[15] == 0) return NetScope::unknown;
    // Covers fe80::/10, whose second byte runs from 0x80 to 0xBF.
    if (b[0] == 0xFE && b[1] >= 0x80 && b[1] <= 0xBF) return NetScope::localNetwork;
    if (b[0] == 0xFC || b[0] == 0xFD) return NetScope::localNetwork;
    if (b[0] == 0xFF) return NetScope::multicast;
    return NetScope::internet;
}

bool IPAddress::matches(const IPAddress& network, int prefix) const {
    if (family_ != network.family_) return false;
    if (prefix <= 0) return true;
    const int bits = std::min(prefix, bitCount());
    const auto whole = static_cast<std::size_t>(bits / 8);
    if (!std::equal(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(whole),
                    network.bytes_.begin())) {
        return false;
    }
    const int rest = bits % 8;
    // Also keeps the code below from reading past the array: a prefix of 128 makes `whole` 16.
    if (rest == 0) return true;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return (bytes_[whole] & mask) == (network.bytes_[whole] & mask);
}

std::optional<CIDRRange> parseCIDR(std::string_view text) {
    const auto slash = text.find('/');
    const std::string_view addressText = text.substr(0, slash);
    if (addressText.empty()) return std::nullopt;
    auto address = IPAddress::parse(addressText);
    if (!address) return std::nullopt;
    // Taken after parsing, so an IPv4-mapped address is limited to a prefix of 32. Bits of the
    // address beyond the prefix are kept as written; matches ignores them.
    const int maxPrefix = address->bitCount();
    if (slash == std::string_view::npos) return CIDRRange{*address, maxPrefix};

    std::string_view number = text.substr(slash + 1);
    bool negative = false;
    // A sign is accepted, but a minus only before zero: "/+8" is 8, "/-0" is 0 and "/-8" is
    // refused.
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (number.empty()) return std::nullopt;
    long value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > maxPrefix) return std::nullopt;  // also stops long digit strings early
    }
    if (negative && value != 0) return std::nullopt;
    return CIDRRange{*address, static_cast<int>(value)};
}

}  // namespace velmora

std::size_t std::hash<velmora::IPAddress>::operator()(
    const velmora::IPAddress& address) const noexcept {
    // Family and length go in before the bytes, and each step depends on the ones before, so byte
    // order counts. Equal addresses have equal family and bytes, hence equal hashes.
    std::size_t h = address.isV4() ? 0 : 1;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(address.bytes().size());
    for (auto b : address.bytes()) mix(b);
    return h;
}
