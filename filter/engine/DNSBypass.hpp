#pragma once
// DNS sent around the filtered system resolver: plain DNS and DNS over TLS to outside servers,
// and DNS over HTTPS to the well-known public resolvers.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct FlowFacts;
class FlowNames;

// DNS-over-HTTPS endpoint host names of well-known public resolver services.
extern const std::array<std::string_view, 15> kDNSOverHTTPSHosts;
// The addresses of the public resolvers.
extern const std::array<std::string_view, 16> kPublicResolverAddresses;

// The explanation for blocking an outbound internet flow as DNS sent around the filter, or
// nothing when the flow is no such thing.
std::optional<std::string> dnsBypassReason(const FlowFacts& facts);
// The same, with the flow's host and address taken from (and left in) `names`.
std::optional<std::string> dnsBypassReason(const FlowNames& names);

}  // namespace velmora
