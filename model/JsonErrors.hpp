#pragma once
// The errors of the shared JSON coders, and the coding path that names the member at fault.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::json {

// Where a coder is inside the value: a chain of keys and array indices kept on the stack,
// rendered as text ("rules[0].remote") only when an error is raised.
struct CodingPath {
    static constexpr std::size_t noIndex = static_cast<std::size_t>(-1);

    const CodingPath* parent = nullptr;
    std::string_view key{};
    std::size_t index = noIndex;

    CodingPath child(std::string_view k) const { return CodingPath{this, k, noIndex}; }
    CodingPath element(std::size_t i) const { return CodingPath{this, {}, i}; }
    std::string render() const;
};

// A value could not be read. `kind` says how, `path` names the member ("" for the top level) and
// `description` says what was wrong; what() joins the two. Nothing partial is ever returned.
class DecodeError : public std::runtime_error {
  public:
    enum class Kind {
        dataCorrupted,  // not JSON, too deeply nested, a text that names no case, a bad number
        keyNotFound,    // a required key is missing
        valueNotFound,  // a required value is JSON null
        typeMismatch,   // a value of the wrong JSON type, or not exactly one case key
    };

    DecodeError(Kind kind, std::string path, std::string description);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& description() const { return description_; }

  private:
    Kind kind_;
    std::string path_;
    std::string description_;
};

// A value could not be written (a non-finite number, an enumeration value outside its cases).
class EncodeError : public std::runtime_error {
  public:
    EncodeError(std::string path, std::string description);

    const std::string& path() const { return path_; }
    const std::string& description() const { return description_; }

  private:
    std::string path_;
    std::string description_;
};

// The text of the error raised when an enumeration with payload does not hold exactly one case.
inline constexpr std::string_view kInvalidNumberOfKeys =
    "Invalid number of keys found, expected one.";

// JSON input nested deeper than this many arrays and objects is refused before it is parsed.
inline constexpr std::size_t kMaxNestingDepth = 256;

}  // namespace velmora::json
