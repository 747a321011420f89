/*
 * Finds a header by lower-casing the requested name, which relies on the stored names being
 * lower-case already.
 */
#include "app/core/HttpClient.hpp"

#include <cctype>

namespace velmora {

std::optional<std::string> HttpResponse::header(std::string name) const {
    // The cast matters because tolower does not accept negative char values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

}  // namespace velmora
