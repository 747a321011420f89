/*
 * Carries typed values to JSON text and back by walking compile-time field lists. Reading builds a
 * whole Document with parseDocument, then readValue chooses a branch by type and recurses through
 * readFields and readPayloadEnum. Writing needs no document: writeValue, writeFields and
 * writeMember append straight to one JsonWriter in a single pass. A CodingPath grows by a child or
 * an element at each step down, so an error can name the member at fault. The branches of
 * readValue and writeValue mirror each other, and a new kind of value needs one in both.
 */
#pragma once
// How every model value maps to JSON, derived from the field lists of model/Reflection.hpp:
//   text -> string; whole numbers (std::int64_t, std::uint64_t) -> numbers without fraction;
//   double -> number; Boolean -> true/false; Date -> seconds since 1970; UUID -> upper-case text;
//   std::vector -> array; std::optional -> the value, or the key left out when absent (absent or
//   null when reading); structure -> object keyed by field names in declared order;
//   enumeration without payload -> its case text; enumeration with payload -> {"case":{payload}}.
// Reading is strict: every non-optional key is required, and unknown keys are ignored. A type
// that declares velmoraTolerantBase() (only Policy) reads every key as optional instead, taking
// what is missing or null from that base value.
//
// Callers use model/Json.hpp; this header holds the templates behind it.

#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <tuple>
#include <variant>

#include "model/Date.hpp"
#include "model/JsonErrors.hpp"
#include "model/JsonWriter.hpp"
#include "model/Reflection.hpp"
#include "model/UUID.hpp"

namespace velmora::json::detail {

using Document = nlohmann::json;

// Parses `text` after checking that it is nested no deeper than kMaxNestingDepth.
Document parseDocument(std::string_view text);

// Readers of the scalar kinds; each throws DecodeError naming `path`.
[[noreturn]] void throwTypeMismatch(const CodingPath& path, std::string_view expected,
                                    const Document& found);
// Used for an enumeration case whose key is present but whose payload is null.
[[noreturn]] void throwValueNotFound(const CodingPath& path, std::string_view expected);
[[noreturn]] void throwKeyNotFound(const CodingPath& path, std::string_view key);
[[noreturn]] void throwDataCorrupted(const CodingPath& path, std::string description);
[[noreturn]] void throwEncodeFailure(const CodingPath& path, std::string description);
bool readBool(const Document& j, const CodingPath& path);
std::int64_t readInt64(const Document& j, const CodingPath& path);
std::uint64_t readUInt64(const Document& j, const CodingPath& path);
double readDouble(const Document& j, const CodingPath& path);
// Returns a reference, so readValue copies or parses the text at once, while `j` is still alive.
const std::string& readString(const Document& j, const CodingPath& path);
UUID readUUID(const Document& j, const CodingPath& path);
void requireObject(const Document& j, const CodingPath& path);
void requireArray(const Document& j, const CodingPath& path);

// Satisfied by any type with a static velmoraTolerantBase() callable without arguments. readValue
// copies that base into the result first, and readFields then leaves absent members alone.
template <class T>
concept Tolerant = requires {
    T::velmoraTolerantBase();
};

// Declared ahead because readFields and readPayloadEnum call it for nested values, while its own
// definition further down calls them.
template <class T>
void readValue(const Document& j, T& out, const CodingPath& path);

// Reads the fields of a structure (also the payload of an enumeration case) from object `j`.
template <reflect::Structure T>
void readFields(const Document& j, T& out, const CodingPath& path) {
    reflect::forEachField<T>([&](const auto& fd) {
        using Member = typename std::decay_t<decltype(fd)>::Type;
        auto& member = out.*(fd.member);
        CodingPath child = path.child(fd.key);
        // Members are looked up by key, so the order of keys in the text does not matter here.
        auto it = j.find(fd.key);
        bool absent = it == j.end() || it->is_null();
        // The optional test comes before the tolerant one, so an absent optional member is emptied
        // even in a tolerant type and does not keep the base's value.
        if constexpr (reflect::IsOptional<Member>::value) {
            if (absent) {
                member.reset();
            } else {
                // Read into a separate value first, so `member` keeps its old content if readValue
                // throws.
                typename Member::value_type value{};
                readValue(*it, value, child);
                member = std::move(value);
            }
        } else if constexpr (Tolerant<T>) {
            if (!absent) readValue(*it, member, child);
        } else {
            // Tests only for a missing key. A null goes on to readValue and is judged there by the
            // member's type.
            if (it == j.end()) throwKeyNotFound(child, fd.key);
            readValue(*it, member, child);
        }
    });
}

// Finds the one known case key in the object, then reads that key's value as the case's fields.
// The case is known only at run time but its type must be fixed at compile time, so both steps
// expand over every index of the variant.
template <reflect::PayloadEnum T>
void readPayloadEnum(const Document& j, T& out, const CodingPath& path) {
    using Cases = decltype(T::value);
    requireObject(j, path);
    constexpr std::size_t count = std::variant_size_v<Cases>;
    std::size_t found = 0;
    std::size_t which = 0;
    // Counts the known case names present and remembers the index of the last one. With cases `a`
    // and `b`, {"a":{},"b":{}} gives found = 2 and {} gives 0, both refused below, while
    // {"a":{},"x":1} gives 1 because `x` is not a case. `which` means something only when found is
    // 1.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((j.contains(std::variant_alternative_t<I, Cases>::caseName) ? (++found, which = I)
                                                                     : std::size_t{0}),
         ...);
    }
    (std::make_index_sequence<count>{});
    if (found != 1) {
        throw DecodeError(DecodeError::Kind::typeMismatch, path.render(),
                          std::string(kInvalidNumberOfKeys));
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                if (I != which) return;
                using Case = std::variant_alternative_t<I, Cases>;
                CodingPath child = path.child(Case::caseName);
                // Dereferenced without a check against end(), which holds because found == 1
                // proved that this key exists.
                const Document& payload = *j.find(Case::caseName);
                // Must precede requireObject, so that a null payload is reported as a missing
                // value and not as a wrong type.
                if (payload.is_null()) throwValueNotFound(child, "object");
                requireObject(payload, child);
                Case value{};
                readFields(payload, value, child);
                out.value = std::move(value);
            }(),
            ...);
    }
    (std::make_index_sequence<count>{});
}

// Types are matched exactly, with no conversions: an `int` or `float` member fits no branch and
// stops the build at the final static_assert.
template <class T>
void readValue(const Document& j, T& out, const CodingPath& path) {
    if constexpr (std::same_as<T, bool>) {
        out = readBool(j, path);
    } else if constexpr (std::same_as<T, std::int64_t>) {
        out = readInt64(j, path);
    } else if constexpr (std::same_as<T, std::uint64_t>) {
        out = readUInt64(j, path);
    } else if constexpr (std::same_as<T, double>) {
        out = readDouble(j, path);
    } else if constexpr (std::same_as<T, std::string>) {
        out = readString(j, path);
    } else if constexpr (std::same_as<T, Date>) {
        out = Date{readDouble(j, path)};
    } else if constexpr (std::same_as<T, UUID>) {
        out = readUUID(j, path);
    } else if constexpr (reflect::ReflectedEnum<T>) {
        const std::string& text = readString(j, path);
        auto value = fromString<T>(text);
        // Text that names no case is an error even inside a tolerant type, whose base value covers
        // only missing and null members.
        if (!value)
            throwDataCorrupted(path, "Cannot initialize from invalid value \"" + text + "\"");
        out = *value;
    } else if constexpr (reflect::IsVector<T>::value) {
        requireArray(j, path);
        // Elements gather in a local vector that replaces `out` at the end, so a failure at any
        // element leaves `out` as it was, and earlier content is never mixed in.
        T elements;
        elements.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            typename T::value_type element{};
            readValue(j[i], element, path.element(i));
            elements.push_back(std::move(element));
        }
        out = std::move(elements);
    } else if constexpr (reflect::PayloadEnum<T>) {
        readPayloadEnum(j, out, path);
    } else if constexpr (reflect::Structure<T>) {
        requireObject(j, path);
        // Has to run before readFields, which skips absent members; otherwise they would keep
        // whatever `out` held on entry.
        if constexpr (Tolerant<T>) out = T::velmoraTolerantBase();
        readFields(j, out, path);
    } else {
        static_assert(sizeof(T) == 0, "this type has no JSON form");
    }
}

// Field, case and enumeration names are written without escaping; these checks, made when the
// coder is compiled, keep that safe.
constexpr bool isPlainName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        // Only ASCII letters, digits and the underscore pass, so a name such as "app.key" fails at
        // the dot.
        if (!letter && !digit && c != '_') return false;
    }
    return true;
}

template <reflect::ReflectedEnum E>
constexpr bool hasPlainNames() {
    for (std::string_view name : reflect::enumNames<E>()) {
        if (!isPlainName(name)) return false;
    }
    return true;
}

template <class T>
void writeValue(JsonWriter& w, const T& v, const CodingPath& path);

// The text that opens member I of T, `,"key":`, made when the coder is compiled; the comma is
// left out before the first member written.
template <reflect::Structure T, std::size_t I>
struct MemberOpening {
    static constexpr std::string_view key = std::get<I>(T::fields()).key;
    static_assert(isPlainName(key), "a JSON key that would need escaping");
    // The four extra characters are the comma, two quotes and the colon. For the key `id` the
    // array holds 6 characters, with the closing quote at index 4 and the colon at index 5.
    static constexpr std::array<char, key.size() + 4> text = [] {
        std::array<char, key.size() + 4> t{};
        t[0] = ',';
        t[1] = '"';
        for (std::size_t i = 0; i < key.size(); ++i) t[2 + i] = key[i];
        t[key.size() + 2] = '"';
        t[key.size() + 3] = ':';
        return t;
    }();
};

template <reflect::Structure T, std::size_t I>
void writeMember(JsonWriter& w, const T& v, const CodingPath& path, bool& first) {
    constexpr auto fd = std::get<I>(T::fields());
    using Member = typename std::decay_t<decltype(fd)>::Type;
    const auto& member = v.*(fd.member);
    if constexpr (reflect::IsOptional<Member>::value) {
        // Returns before `first` is touched, so when leading optional members are absent, the next
        // one written still opens without a comma.
        if (!member) return;
    }
    using Opening = MemberOpening<T, I>;
    if (first) {
        // Skips the stored comma by starting one character in: for `id`, 5 of the 6 characters are
        // written.
        w.raw<Opening::text.size() - 1>(Opening::text.data() + 1);
        first = false;
    } else {
        w.raw<Opening::text.size()>(Opening::text.data());
    }
    if constexpr (reflect::IsOptional<Member>::value) {
        writeValue(w, *member, path.child(fd.key));
    } else {
        writeValue(w, member, path.child(fd.key));
    }
}

template <reflect::Structure T>
void writeFields(JsonWriter& w, const T& v, const CodingPath& path) {
    w.beginObject();
    bool first = true;
    constexpr std::size_t count = std::tuple_size_v<decltype(T::fields())>;
    // The comma fold runs strictly left to right, which gives the declared key order and lets the
    // members share `first`.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (writeMember<T, I>(w, v, path, first), ...);
    }
    (std::make_index_sequence<count>{});
    w.endObject();
}

template <class T>
void writeValue(JsonWriter& w, const T& v, const CodingPath& path) {
    if constexpr (std::same_as<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::same_as<T, std::int64_t>) {
        w.integer(v);
    } else if constexpr (std::same_as<T, std::uint64_t>) {
        w.unsignedInteger(v);
    } else if constexpr (std::same_as<T, double>) {
        // Throwing leaves a partial text in the writer; json::encode discards it, since its writer
        // is a local that goes away with the exception.
        if (!w.number(v)) throwEncodeFailure(path, "Unable to encode a non-finite number in JSON.");
    } else if constexpr (std::same_as<T, std::string>) {
        w.string(v);
    } else if constexpr (std::same_as<T, Date>) {
        if (!w.number(v.secondsSince1970)) {
            throwEncodeFailure(path, "Unable to encode a non-finite date in JSON.");
        }
    } else if constexpr (std::same_as<T, UUID>) {
        w.uuid(v);
    } else if constexpr (reflect::ReflectedEnum<T>) {
        static_assert(hasPlainNames<T>(), "an enumeration text that would need escaping");
        std::string_view text = toString(v);
        // Reached when the variable holds a number outside the declared cases, as a cast can
        // produce. Without this check an empty string would be written, which names no case when
        // read back.
        if (text.empty())
            throwEncodeFailure(path, "Unable to encode an enumeration value that names no case.");
        w.plainString(text);
    } else if constexpr (reflect::IsVector<T>::value) {
        w.beginArray();
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Written before every element but the first, so an empty vector gives [] and no comma
            // trails.
            if (i > 0) w.separator();
            writeValue(w, v[i], path.element(i));
        }
        w.endArray();
    } else if constexpr (reflect::PayloadEnum<T>) {
        // Writes an outer object with the active case's name as its single key, which is what
        // readPayloadEnum requires. writeFields adds the inner object, so a case without members
        // still gets {} as its payload.
        w.beginObject();
        std::visit(
            [&](const auto& c) {
                using Case = std::decay_t<decltype(c)>;
                static_assert(isPlainName(Case::caseName), "a case name that would need escaping");
                w.plainKey(Case::caseName);
                writeFields(w, c, path.child(Case::caseName));
            },
            v.value);
        w.endObject();
    } else if constexpr (reflect::Structure<T>) {
        writeFields(w, v, path);
    } else {
        // The condition depends on T, so it fails only when this branch is instantiated for an
        // unsupported type, not whenever the header is compiled.
        static_assert(sizeof(T) == 0, "this type has no JSON form");
    }
}

}  // namespace velmora::json::detail
