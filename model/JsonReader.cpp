// The parts of the JSON reader that are not templates: parsing with the nesting bound, and the
// readers of the scalar kinds.
#include <cmath>
#include <limits>

#include "model/JsonCoding.hpp"

namespace velmora::json::detail {

namespace {

// The deepest nesting of arrays and objects in `text`, counted without parsing, so that a
// hostile payload is refused before any parser recurses into it. Brackets inside strings do not
// count; the scan stops as soon as the bound is passed.
bool nestingWithinBound(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // The 256th open bracket still passes and the 257th returns false.
                if (++depth > kMaxNestingDepth) return false;
                break;
            case ']':
            case '}':
                // The count is unsigned, so a stray closing bracket at depth zero must not lower
                // it, or it would wrap round and the next bracket would be judged wrongly. Text
                // with such a bracket is left for the parser to refuse.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

// Only a number is shown with its value; any other value is named by its type alone, so strings
// and whole containers are not copied into the message.
std::string describe(const Document& j) {
    if (j.is_number_float()) return "number " + j.dump();
    if (j.is_number()) return "number " + j.dump();
    return j.type_name();
}

}  // namespace

Document parseDocument(std::string_view text) {
    if (!nestingWithinBound(text)) {
        throw DecodeError(DecodeError::Kind::dataCorrupted, "",
                          "The given data is nested deeper than " +
                              std::to_string(kMaxNestingDepth) + " levels.");
    }
    // The last argument turns exceptions off: a syntax error comes back as a discarded value,
    // which is then reported as this module's own DecodeError.
    Document document = Document::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        throw DecodeError(DecodeError::Kind::dataCorrupted, "",
                          "The given data was not valid JSON.");
    }
    return document;
}

void throwTypeMismatch(const CodingPath& path, std::string_view expected, const Document& found) {
    throw DecodeError(DecodeError::Kind::typeMismatch, path.render(),
                      "Expected to decode " + std::string(expected) + " but found " +
                          describe(found) + " instead.");
}

void throwValueNotFound(const CodingPath& path, std::string_view expected) {
    throw DecodeError(DecodeError::Kind::valueNotFound, path.render(),
                      "Expected " + std::string(expected) + " value but found null instead.");
}

// The path is rendered as passed and the key is not added to it; here the key appears in the
// description only.
void throwKeyNotFound(const CodingPath& path, std::string_view key) {
    throw DecodeError(DecodeError::Kind::keyNotFound, path.render(),
                      "No value associated with key \"" + std::string(key) + "\".");
}

void throwDataCorrupted(const CodingPath& path, std::string description) {
    throw DecodeError(DecodeError::Kind::dataCorrupted, path.render(), std::move(description));
}

void throwEncodeFailure(const CodingPath& path, std::string description) {
    throw EncodeError(path.render(), std::move(description));
}

bool readBool(const Document& j, const CodingPath& path) {
    // Null is tested before the type, here and in the readers below, so that it is reported as
    // valueNotFound and not as typeMismatch.
    if (j.is_null()) throwValueNotFound(path, "Boolean");
    if (!j.is_boolean()) throwTypeMismatch(path, "Boolean", j);
    return j.get<bool>();
}

std::int64_t readInt64(const Document& j, const CodingPath& path) {
    if (j.is_null()) throwValueNotFound(path, "whole number");
    if (!j.is_number()) throwTypeMismatch(path, "whole number", j);
    // The parser keeps whole numbers without a minus sign as unsigned, and is_number_integer is
    // true for them as well, so this branch has to come first. Without its range check
    // 9223372036854775808, one above the signed maximum, would turn negative in the cast.
    if (j.is_number_unsigned()) {
        auto value = j.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throwDataCorrupted(path, "Parsed JSON number " + j.dump() +
                                         " does not fit in a signed 64-bit whole number.");
        }
        return static_cast<std::int64_t>(value);
    }
    if (j.is_number_integer()) return j.get<std::int64_t>();
    // Only numbers kept as floating point get this far. That refuses 1.5, but also 3.0 and 1e3,
    // and whole numbers too large for 64 bits, which the parser stores as doubles.
    throwDataCorrupted(path, "Parsed JSON number " + j.dump() + " is not a whole number.");
}

std::uint64_t readUInt64(const Document& j, const CodingPath& path) {
    if (j.is_null()) throwValueNotFound(path, "unsigned whole number");
    if (!j.is_number()) throwTypeMismatch(path, "unsigned whole number", j);
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    if (j.is_number_integer()) {
        auto value = j.get<std::int64_t>();
        // A number written with a minus sign is kept as signed, so -1 is refused here while -0
        // arrives as zero and is accepted.
        if (value < 0) {
            throwDataCorrupted(path, "Parsed JSON number " + j.dump() +
                                         " does not fit in an unsigned 64-bit whole number.");
        }
        return static_cast<std::uint64_t>(value);
    }
    throwDataCorrupted(path, "Parsed JSON number " + j.dump() + " is not a whole number.");
}

double readDouble(const Document& j, const CodingPath& path) {
    if (j.is_null()) throwValueNotFound(path, "number");
    if (!j.is_number()) throwTypeMismatch(path, "number", j);
    // Whole numbers are accepted too and converted. Above 2^53 this can round: 9007199254740993
    // becomes 9007199254740992.
    double value = j.get<double>();
    if (!std::isfinite(value)) {
        throwDataCorrupted(path, "Parsed JSON number " + j.dump() + " is not representable.");
    }
    return value;
}

const std::string& readString(const Document& j, const CodingPath& path) {
    if (j.is_null()) throwValueNotFound(path, "string");
    if (!j.is_string()) throwTypeMismatch(path, "string", j);
    // The reference points into the document itself, so it is valid only while that document lives
    // and the value is left unchanged.
    return j.get_ref<const std::string&>();
}

UUID readUUID(const Document& j, const CodingPath& path) {
    // Null and values of another type are reported by readString; only a string that does not
    // parse as a UUID becomes dataCorrupted.
    const std::string& text = readString(j, path);
    auto id = UUID::parse(text);
    if (!id) throwDataCorrupted(path, "Attempted to decode UUID from invalid UUID string.");
    return *id;
}

// Returns only when the value is an object, and an empty one passes.
void requireObject(const Document& j, const CodingPath& path) {
    if (j.is_null()) throwValueNotFound(path, "object");
    if (!j.is_object()) throwTypeMismatch(path, "object", j);
}

void requireArray(const Document& j, const CodingPath& path) {
    if (j.is_null()) throwValueNotFound(path, "array");
    if (!j.is_array()) throwTypeMismatch(path, "array", j);
}

}  // namespace velmora::json::detail
