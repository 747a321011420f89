/*
 * Walks a chain of path steps back to its root to build the text of the place at fault, and builds
 * the two exceptions that keep this text on its own and joined to the description in what().
 */
#include "model/JsonErrors.hpp"

#include <vector>

namespace velmora::json {

std::string CodingPath::render() const {
    std::vector<const CodingPath*> chain;
    for (const CodingPath* p = this; p != nullptr; p = p->parent) chain.push_back(p);
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const CodingPath& step = **it;
        if (step.index != noIndex) {
            text += "[" + std::to_string(step.index) + "]";
        } else if (!step.key.empty()) {
            // The dot only separates, so the steps a, 2 and b give "a[2].b" with none in front.
            if (!text.empty()) text += '.';
            text += step.key;
        }
    }
    return text;
}

namespace {
std::string withPath(const std::string& description, const std::string& path) {
    return path.empty() ? description : description + " (at " + path + ")";
}
}  // namespace

// The base is initialised before the members, so withPath reads both strings before they are moved
// from.
DecodeError::DecodeError(Kind kind, std::string path, std::string description)
    : std::runtime_error(withPath(description, path)),
      kind_(kind),
      path_(std::move(path)),
      description_(std::move(description)) {}

EncodeError::EncodeError(std::string path, std::string description)
    : std::runtime_error(withPath(description, path)),
      path_(std::move(path)),
      description_(std::move(description)) {}

}  // namespace velmora::json
