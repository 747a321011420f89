#include "filter/engine/HostNames.hpp"

#include <cstdint>
#include <cstring>

#include "filter/engine/UnicodeText.hpp"

namespace velmora {

std::string normalizeHost(std::string_view host) {
    std::string out = lowercasedUTF8(trimWhitespaceAndNewlines(host));
    // Trimming before lower-casing gives the same text (no letter turns into white space) and
    // keeps the copy short.
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

bool isNormalizedASCIIHost(std::string_view host) {
    // Eight bytes at a time (a host is tested on every flow): no byte at or above 0x80, and
    // none from 'A' to 'Z'. Below 0x80, adding (0x80 - 'A') sets a byte's high bit exactly when
    // it is 'A' or more, and adding (0x80 - 'Z' - 1) when it is above 'Z', without a carry
    // into the next byte.
    // A host of eight bytes or more ends with a word that overlaps the one before it.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = kOnes * 0x80;
    auto plainWord = [&](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, host.data() + at, sizeof word);
        const std::uint64_t atLeastA = word + kOnes * (0x80 - 'A');
        const std::uint64_t aboveZ = word + kOnes * (0x80 - 'Z' - 1);
        return !(word & kHigh) && !(atLeastA & ~aboveZ & kHigh);
    };
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    if (host.size() >= kWord) {
        for (std::size_t i = 0; i + kWord < host.size(); i += kWord) {
            if (!plainWord(i)) return false;
        }
        if (!plainWord(host.size() - kWord)) return false;
    } else {
        for (char c : host) {
            if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
        }
    }
    if (host.empty()) return true;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    return !isSpace(host.front()) && !isSpace(host.back()) && host.back() != '.';
}

std::string_view normalizedHostView(std::string_view host, std::string& storage) {
    if (isNormalizedASCIIHost(host)) return host;
    storage = normalizeHost(host);
    return storage;
}

bool normalizedHostMatchesDomain(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    if (host.size() == domain.size()) return host == domain;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool hostMatchesDomain(std::string_view host, std::string_view domain) {
    return normalizedHostMatchesDomain(normalizeHost(host), normalizeHost(domain));
}

}  // namespace velmora
