#pragma once
// The quick path of decode: builds the model's values straight from the text, walking the same
// field lists as the strict reader (model/JsonCoding.hpp) without a document of nlohmann values
// in between.
//
// It reads only what the strict reader would read without complaint, and gives up at the first
// thing that is not plainly so: a syntax error, a missing key, a null, a value of another type, a
// key given twice, a number the strict reader keeps in another form. decode then reads the same
// text with the strict reader, which either gives the same value or raises the precise error. So
// every error and every rule of strict reading stays in one place, and the quick path only has to
// agree with it on well-formed input.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "model/Date.hpp"
#include "model/JsonCoding.hpp"
#include "model/JsonTextCursor.hpp"
#include "model/Reflection.hpp"
#include "model/UUID.hpp"

namespace velmora::json::detail::direct {

inline constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

template <reflect::Structure T>
constexpr std::size_t fieldCount() {
    return std::tuple_size_v<decltype(T::fields())>;
}

template <reflect::Structure T>
constexpr auto fieldKeys() {
    return std::apply(
        [](const auto&... fd) { return std::array<std::string_view, sizeof...(fd)>{fd.key...}; },
        T::fields());
}

// The fields whose key must be present: every one that is not optional, unless the type is
// tolerant.
template <reflect::Structure T>
constexpr std::uint64_t requiredFields() {
    std::uint64_t mask = 0;
    if constexpr (!Tolerant<T>) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((mask |= reflect::IsOptional<typename std::tuple_element_t<
                          I, decltype(T::fields())>::Type>::value
                          ? 0
                          : std::uint64_t{1} << I),
             ...);
        }
        (std::make_index_sequence<fieldCount<T>()>{});
    }
    return mask;
}

// The field named `key`; the writer puts keys in declared order, so the one after the previous
// field is tried first.
template <reflect::Structure T>
std::size_t fieldIndex(std::string_view key, std::size_t expected) {
    static constexpr auto keys = fieldKeys<T>();
    if (expected < keys.size() && keys[expected] == key) return expected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return i;
    }
    return kNoField;
}

// Calls onMember(key) for every member of the object at the cursor; onMember reads the value.
template <class OnMember>
bool readObject(TextCursor& cursor, std::string& scratch, OnMember&& onMember) {
    if (cursor.peek() != '{' || !cursor.enter()) return false;
    if (cursor.consume('}')) {
        cursor.leave();
        return true;
    }
    for (;;) {
        std::string_view key;
        if (!cursor.readStringView(key, scratch) || !cursor.consume(':')) return false;
        if (!onMember(key)) return false;
        if (cursor.consume(',')) continue;
        if (!cursor.consume('}')) return false;
        cursor.leave();
        return true;
    }
}

template <class T>
bool readValue(TextCursor& cursor, T& out);

template <reflect::Structure T, std::size_t I>
bool readMember(TextCursor& cursor, T& out) {
    constexpr auto fd = std::get<I>(T::fields());
    using Member = typename std::decay_t<decltype(fd)>::Type;
    auto& member = out.*(fd.member);
    if constexpr (reflect::IsOptional<Member>::value) {
        if (cursor.takeNull()) {
            member.reset();
            return true;
        }
        member.emplace();
        return readValue(cursor, *member);
    } else if constexpr (Tolerant<T>) {
        if (cursor.takeNull()) return true;  // the base value stays
        return readValue(cursor, member);
    } else {
        return readValue(cursor, member);
    }
}

template <reflect::Structure T>
bool readMemberAt(TextCursor& cursor, T& out, std::size_t index) {
    bool read = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        static_cast<void>(
            ((I == index ? (read = readMember<T, I>(cursor, out), true) : false) || ...));
    }
    (std::make_index_sequence<fieldCount<T>()>{});
    return read;
}

// The fields of a structure from the object at the cursor; `out` holds the type's default (or,
// for a tolerant type, its base value) when called.
template <reflect::Structure T>
bool readFields(TextCursor& cursor, T& out) {
    static_assert(fieldCount<T>() <= 64, "a structure with more fields than the reader tracks");
    std::uint64_t seen = 0;
    std::size_t expected = 0;
    std::string scratch;
    bool read = readObject(cursor, scratch, [&](std::string_view key) {
        std::size_t index = fieldIndex<T>(key, expected);
        if (index == kNoField) return cursor.skipValue();
        const std::uint64_t bit = std::uint64_t{1} << index;
        if (seen & bit) return false;  // which one counts is the strict reader's to say
        seen |= bit;
        expected = index + 1;
        return readMemberAt(cursor, out, index);
    });
    if (!read) return false;
    constexpr std::uint64_t required = requiredFields<T>();
    if ((seen & required) != required) return false;
    // An optional member whose key is absent is empty, whatever the type's default.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr auto fd = std::get<I>(T::fields());
                using Member = typename std::decay_t<decltype(fd)>::Type;
                if constexpr (reflect::IsOptional<Member>::value) {
                    if (!(seen & (std::uint64_t{1} << I))) (out.*(fd.member)).reset();
                }
            }(),
            ...);
    }
    (std::make_index_sequence<fieldCount<T>()>{});
    return true;
}

template <reflect::PayloadEnum T>
std::size_t caseIndex(std::string_view key) {
    using Cases = decltype(T::value);
    std::size_t which = kNoField;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::variant_alternative_t<I, Cases>::caseName == key ? (which = I, true) : false) ||
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<Cases>>{});
    return which;
}

template <reflect::PayloadEnum T>
bool readPayloadEnum(TextCursor& cursor, T& out) {
    using Cases = decltype(T::value);
    bool found = false;
    std::string scratch;
    bool read = readObject(cursor, scratch, [&](std::string_view key) {
        std::size_t which = caseIndex<T>(key);
        if (which == kNoField) return cursor.skipValue();
        if (found) return false;
        found = true;
        bool caseRead = false;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I == which ? (caseRead =
                                [&] {
                                    std::variant_alternative_t<I, Cases> value{};
                                    if (!readFields(cursor, value)) return false;
                                    out.value = std::move(value);
                                    return true;
                                }(),
                            true)
                         : false) ||
             ...);
        }
        (std::make_index_sequence<std::variant_size_v<Cases>>{});
        return caseRead;
    });
    return read && found;
}

template <class T>
bool readValue(TextCursor& cursor, T& out) {
    if constexpr (std::same_as<T, bool>) {
        return cursor.readBool(out);
    } else if constexpr (std::same_as<T, std::int64_t> || std::same_as<T, std::uint64_t> ||
                         std::same_as<T, double> || std::same_as<T, Date>) {
        TextNumber number;
        if (!cursor.readNumber(number)) return false;
        using Kind = TextNumber::Kind;
        if constexpr (std::same_as<T, std::int64_t>) {
            if (number.kind == Kind::negativeWhole) {
                out = number.signedValue;
                return true;
            }
            if (number.kind != Kind::unsignedWhole ||
                number.unsignedValue >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return false;
            out = static_cast<std::int64_t>(number.unsignedValue);
            return true;
        } else if constexpr (std::same_as<T, std::uint64_t>) {
            if (number.kind == Kind::unsignedWhole) {
                out = number.unsignedValue;
                return true;
            }
            if (number.kind != Kind::negativeWhole || number.signedValue < 0) return false;
            out = static_cast<std::uint64_t>(number.signedValue);  // "-0"
            return true;
        } else {
            double value = number.kind == Kind::unsignedWhole
                               ? static_cast<double>(number.unsignedValue)
                           : number.kind == Kind::negativeWhole
                               ? static_cast<double>(number.signedValue)
                               : number.fractionalValue;
            if constexpr (std::same_as<T, Date>) {
                out = Date{value};
            } else {
                out = value;
            }
            return true;
        }
    } else if constexpr (std::same_as<T, std::string>) {
        return cursor.readString(out);
    } else if constexpr (std::same_as<T, UUID> || reflect::ReflectedEnum<T>) {
        std::string scratch;
        std::string_view text;
        if (!cursor.readStringView(text, scratch)) return false;
        std::optional<T> value;
        if constexpr (std::same_as<T, UUID>) {
            value = UUID::parse(text);
        } else {
            value = fromString<T>(text);
        }
        if (!value) return false;
        out = *value;
        return true;
    } else if constexpr (reflect::IsVector<T>::value) {
        if (cursor.peek() != '[' || !cursor.enter()) return false;
        out.clear();
        if (cursor.consume(']')) {
            cursor.leave();
            return true;
        }
        for (;;) {
            if (!readValue(cursor, out.emplace_back())) return false;
            if (cursor.consume(',')) continue;
            if (!cursor.consume(']')) return false;
            cursor.leave();
            return true;
        }
    } else if constexpr (reflect::PayloadEnum<T>) {
        return readPayloadEnum(cursor, out);
    } else if constexpr (reflect::Structure<T>) {
        // Every member is read or emptied below, so only a tolerant type needs its base first.
        if constexpr (Tolerant<T>) out = T::velmoraTolerantBase();
        return readFields(cursor, out);
    } else {
        static_assert(sizeof(T) == 0, "this type has no JSON form");
    }
}

// The whole text as one value of T, or false when the strict reader must have its say.
template <class T>
bool readDocument(std::string_view text, T& out) {
    TextCursor cursor(text);
    return readValue(cursor, out) && cursor.atEnd();
}

}  // namespace velmora::json::detail::direct
