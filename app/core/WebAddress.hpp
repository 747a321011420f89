#pragma once
// An absolute web address split into its parts (RFC 3986), enough to tell which host a
// download goes to. Only the characters RFC 3986 allows are accepted, so that the host read
// here is the host any conforming client connects to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct WebAddress {
    std::string text;      // the address as given
    std::string scheme;    // as written
    std::string userInfo;  // before "@" in the authority; empty when none
    std::string host;      // lower-cased; "[...]" kept for an IP literal; empty when none
    std::optional<std::uint16_t> port;
};

// Nothing when the text is not an absolute address with a valid scheme and authority syntax.
std::optional<WebAddress> parseWebAddress(std::string_view text);

}  // namespace velmora
