/*
 * Splits an address from left to right into scheme, user info, port and host, and refuses it at
 * the first part that breaks the syntax. The character check runs over the whole text first, so
 * the later steps deal only with allowed characters.
 */
#include "app/core/WebAddress.hpp"

#include <cctype>
#include <string_view>

namespace velmora {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Every character is one RFC 3986 allows somewhere in an address, and every "%" starts an
// escape of two hexadecimal digits.
bool wellFormedCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // In "ab%4" the "%" is at 2 and the size is 4, so the second digit would lie past the
            // end.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) &&
                   std::string_view(":/?#[]@").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// An empty host passes, so a caller that needs one must check for it.
bool validRegName(std::string_view host) {
    for (char c : host) {
        if (!isUnreserved(c) && !isSubDelim(c)) return false;  // no escapes in a host name
    }
    return true;
}

// Checks the brackets and the characters between them, not whether the digits form a real IP
// address.
bool validIPLiteral(std::string_view host) {
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
        if (!isHex(c) && c != ':' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::optional<WebAddress> parseWebAddress(std::string_view text) {
    if (!wellFormedCharacters(text)) return std::nullopt;
    const std::size_t colon = text.find(':');
    // The search result is tested first, so text[0] is not read when the text is empty.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (char c : text.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    WebAddress address;
    address.text = std::string(text);
    address.scheme = std::string(text.substr(0, colon));

    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return address;  // no authority, no host
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));

    // The last "@" ends the user info. For "a@b@host" that leaves "a@b", whose own "@" gets the
    // address refused.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        address.userInfo = std::string(authority.substr(0, at));
        if (address.userInfo.find_first_of("[]@") != std::string::npos) return std::nullopt;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    const std::size_t portColon = authority.rfind(':');
    // In "[::1]" the last colon is at 2, before the bracket at 4, so it belongs to the host; in
    // "[::1]:80" it is at 5 and starts the port. Without a closing bracket no port is split off
    // and the host check refuses the text.
    if (portColon != std::string_view::npos &&
        (authority.front() != '[' || portColon > authority.rfind(']'))) {
        host = authority.substr(0, portColon);
        std::string_view port = authority.substr(portColon + 1);
        if (!port.empty()) {
            // At most five digits keep the value below 100000, so it cannot overflow before the
            // range check. A colon with nothing after it leaves the port unset.
            if (port.size() > 5) return std::nullopt;
            unsigned value = 0;
            for (char c : port) {
                if (!isDigit(c)) return std::nullopt;
                value = value * 10 + static_cast<unsigned>(c - '0');
            }
            if (value > 65535) return std::nullopt;
            address.port = static_cast<std::uint16_t>(value);
        }
    }
    if (!host.empty() && host.front() == '[' ? !validIPLiteral(host) : !validRegName(host)) {
        return std::nullopt;
    }
    address.host.reserve(host.size());
    for (char c : host) address.host.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return address;
}

}  // namespace velmora
