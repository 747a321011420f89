#pragma once
// Host names as rules, DNS lists and flows compare them.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora {

// Lower case, without white space or line breaks at either end, without trailing dots (a text of
// only dots becomes empty).
std::string normalizeHost(std::string_view host);

// True when `host` is `domain` or a name below it ("a.example.com" is below "example.com",
// "badexample.com" is not); both are normalised first, and an empty domain matches nothing.
bool hostMatchesDomain(std::string_view host, std::string_view domain);

// True when normalizeHost(host) would return `host` unchanged and it is plain ASCII: the usual
// case, which lets callers skip the copy.
bool isNormalizedASCIIHost(std::string_view host);

// `host` itself when it is normalised plain ASCII, else its normalised copy kept in `storage`.
std::string_view normalizedHostView(std::string_view host, std::string& storage);

// The same test for a host and a domain that are both normalised already.
bool normalizedHostMatchesDomain(std::string_view host, std::string_view domain);

// The last eight bytes of a name, or 0 for a shorter one: a host at or below a domain of eight
// bytes or more ends with the same word, so one comparison of whole numbers rules most out.
// Inline: the engine takes it on every flow.
inline std::uint64_t tailOf(std::string_view text) {
    std::uint64_t tail = 0;
    if (text.size() >= sizeof tail)
        std::memcpy(&tail, text.data() + text.size() - sizeof tail, sizeof tail);
    return tail;
}

}  // namespace velmora
