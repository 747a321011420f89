#include "filter/stores/LikePattern.hpp"

namespace velmora {
namespace {

// Bytes of the character at `i`: a lead byte takes the continuation bytes after it.
std::size_t characterAt(std::string_view text, std::size_t i) {
    std::size_t end = i + 1;
    if (static_cast<unsigned char>(text[i]) >= 0xC0) {
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return end - i;
}

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// SQLite reads both as NUL-terminated texts.
std::string_view upToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

bool matchesLike(std::string_view text, std::string_view pattern) {
    text = upToNul(text);
    pattern = upToNul(pattern);
    constexpr std::size_t kNone = std::string_view::npos;
    // After a "%", the place in the pattern behind it and where in the text its run ends:
    // on a mismatch the run takes one more character and matching starts again from there.
    std::size_t t = 0, p = 0, afterPercent = kNone, runEnd = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            afterPercent = ++p;
            runEnd = t;
        } else if (p < pattern.size() && pattern[p] == '_') {
            t += characterAt(text, t);
            ++p;
        } else if (p < pattern.size() && folded(pattern[p]) == folded(text[t])) {
            ++t;
            ++p;
        } else if (afterPercent != kNone) {
            runEnd += characterAt(text, runEnd);
            t = runEnd;
            p = afterPercent;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

}  // namespace velmora
