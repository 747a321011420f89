#include "filter/engine/HostNames.hpp"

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
    for (char c : host) {
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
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
