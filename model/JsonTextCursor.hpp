#pragma once
// A forward-only reader of JSON text for the quick path of decode (model/JsonDirectReader.hpp).
//
// It accepts exactly the grammar nlohmann::json accepts (strings checked as UTF-8, escapes
// decoded, numbers by the JSON grammar) but answers only "read" or "gave up": it never explains
// why, since the strict reader reads the same text again whenever it gives up. It counts the
// arrays and objects it is inside and gives up past kMaxNestingDepth, so that no input makes it
// recurse deeper than the strict reader allows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::json::detail {

// A JSON number as nlohmann::json would keep it: a whole number without sign, a negative whole
// number, or a number with fraction or exponent.
struct TextNumber {
    enum class Kind { unsignedWhole, negativeWhole, fractional } kind = Kind::unsignedWhole;
    std::uint64_t unsignedValue = 0;
    std::int64_t signedValue = 0;
    double fractionalValue = 0;
};

class TextCursor {
  public:
    explicit TextCursor(std::string_view text)
        : at_(text.data()), end_(text.data() + text.size()) {}

    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    // The next character after white space, or 0 at the end.
    char peek() {
        skipSpace();
        return at_ != end_ ? *at_ : '\0';
    }
    bool consume(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    bool atEnd() {
        skipSpace();
        return at_ == end_;
    }

    // Entering and leaving an array or object, with the nesting bound.
    bool enter();
    void leave() { --depth_; }

    // A literal `null` if one comes next (consumed), else false with nothing consumed.
    bool takeNull();
    bool readBool(bool& out);
    bool readNumber(TextNumber& out);
    // A string into `out` (escapes decoded).
    bool readString(std::string& out);
    // A string as a view: into the text itself when it holds no escape, else into `scratch`.
    bool readStringView(std::string_view& out, std::string& scratch);
    // Any value, checked and thrown away.
    bool skipValue();

  private:
    bool scanString(const char*& begin, const char*& stop, bool& escaped);
    bool decodeEscapes(const char* begin, const char* stop, std::string& out);
    bool literal(std::string_view word);

    const char* at_;
    const char* end_;
    std::size_t depth_ = 0;
};

}  // namespace velmora::json::detail
