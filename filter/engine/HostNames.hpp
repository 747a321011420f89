#pragma once
// Host names as rules, DNS lists and flows compare them.

#include <string>
#include <string_view>

namespace velmora {

// Lower case, without white space or line breaks at either end, without trailing dots (a text of
// only dots becomes empty).
std::string normalizeHost(std::string_view host);

// True when `host` is `domain` or a name below it ("a.example.com" is below "example.com",
// "badexample.com" is not); both are normalised first, and an empty domain matches nothing.
bool hostMatchesDomain(std::string_view host, std::string_view domain);

// The same test for a host and a domain that are both normalised already.
bool normalizedHostMatchesDomain(std::string_view host, std::string_view domain);

}  // namespace velmora
