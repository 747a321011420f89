#pragma once
// The one place where a model type says what it is made of.
//
// A structure lists its fields once with VELMORA_FIELDS (or VELMORA_FIELD_LIST where a JSON key
// differs from the member name, as in the "_0" payloads); the JSON coder, equality and hashing all
// walk that list, so they cannot drift apart. An enumeration without payload is declared with
// VELMORA_ENUM, which keeps the case names (also its JSON texts) beside the cases. An enumeration
// with payload is a structure holding a std::variant of case structures, each with a caseName.
//
// Equality and hashing exist only for the data types: a type opts in with VELMORA_VALUE_EQUALITY.
// The message types that only travel over the link list their fields and nothing else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace velmora::reflect {

// One field of a structure: its JSON key and its member. Whether it is optional follows from the
// member's type (std::optional).
template <class Owner, class Member>
struct Field {
    std::string_view key{};
    Member Owner::*member;
    using Type = Member;
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member) {
    return {key, member};
}

template <class T>
concept Structure = requires {
    T::fields();
};

// An enumeration with payload: `value` is a std::variant of case structures.
template <class T>
concept PayloadEnum = requires {
    typename T::VelmoraPayloadEnum;
};

template <class T>
concept HashableValue = requires {
    typename T::VelmoraHashable;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T, class F>
constexpr void forEachField(F&& f) {
    std::apply([&](const auto&... fd) { (f(fd), ...); }, T::fields());
}

// ---- enumerations without payload -------------------------------------------------------------

// A case spelled with a trailing underscore in C++ (`unsigned_`) keeps its plain name as text.
constexpr std::string_view caseText(std::string_view spelled) {
    return spelled.ends_with('_') ? spelled.substr(0, spelled.size() - 1) : spelled;
}

template <class E>
concept ReflectedEnum = std::is_enum_v<E> && requires {
    velmoraEnumNames(static_cast<E*>(nullptr));
};

template <ReflectedEnum E>
constexpr auto enumNames() {
    return velmoraEnumNames(static_cast<E*>(nullptr));
}

// ---- equality and hashing ---------------------------------------------------------------------

template <Structure T>
bool fieldsEqual(const T& a, const T& b) {
    bool equal = true;
    forEachField<T>([&](const auto& fd) {
        if (equal && !(a.*(fd.member) == b.*(fd.member))) equal = false;
    });
    return equal;
}

// Equality of a data type: the case and payload of an enumeration with payload, else every field.
template <class T>
bool valuesEqual(const T& a, const T& b) {
    if constexpr (PayloadEnum<T>) {
        return a.value == b.value;
    } else {
        return fieldsEqual(a, b);
    }
}

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t hashValue(const T& v);

template <class T>
void hashInto(std::size_t& seed, const T& v) {
    hashCombine(seed, hashValue(v));
}

template <class T>
std::size_t hashValue(const T& v) {
    if constexpr (IsOptional<T>::value) {
        std::size_t seed = v.has_value() ? 1 : 0;
        if (v) hashInto(seed, *v);
        return seed;
    } else if constexpr (IsVector<T>::value) {
        std::size_t seed = v.size();
        for (const auto& element : v) hashInto(seed, element);
        return seed;
    } else if constexpr (PayloadEnum<T>) {
        std::size_t seed = v.value.index();
        std::visit([&](const auto& c) { hashInto(seed, c); }, v.value);
        return seed;
    } else if constexpr (Structure<T>) {
        std::size_t seed = 0;
        forEachField<T>([&](const auto& fd) { hashInto(seed, v.*(fd.member)); });
        return seed;
    } else {
        return std::hash<T>{}(v);
    }
}

// A case name as a template argument, for the case structures below.
template <std::size_t N>
struct CaseName {
    char text[N]{};
    constexpr CaseName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// A case without payload, written {"name":{}}.
template <CaseName Name>
struct EmptyCase {
    static constexpr std::string_view caseName = Name.view();
    static constexpr auto fields() { return std::tuple<>{}; }
    using VelmoraHashable = void;
    friend bool operator==(const EmptyCase&, const EmptyCase&) { return true; }
};

// A case whose payload is one unlabelled text, written {"name":{"_0":"..."}}.
template <CaseName Name>
struct TextCase {
    std::string text{};
    static constexpr std::string_view caseName = Name.view();
    static constexpr auto fields() { return std::make_tuple(field("_0", &TextCase::text)); }
    using VelmoraHashable = void;
    friend bool operator==(const TextCase& a, const TextCase& b) { return a.text == b.text; }
};

}  // namespace velmora::reflect

namespace std {
// Hashing of every data type that declared VELMORA_VALUE_EQUALITY, over its fields.
template <velmora::reflect::HashableValue T>
struct hash<T> {
    size_t operator()(const T& v) const noexcept { return velmora::reflect::hashValue(v); }
};
}  // namespace std

// ---- declaration macros -----------------------------------------------------------------------

#define VELMORA_PARENS ()
#define VELMORA_EXPAND(...) VELMORA_EXPAND4(VELMORA_EXPAND4(VELMORA_EXPAND4(__VA_ARGS__)))
#define VELMORA_EXPAND4(...) VELMORA_EXPAND3(VELMORA_EXPAND3(VELMORA_EXPAND3(__VA_ARGS__)))
#define VELMORA_EXPAND3(...) VELMORA_EXPAND2(VELMORA_EXPAND2(VELMORA_EXPAND2(__VA_ARGS__)))
#define VELMORA_EXPAND2(...) VELMORA_EXPAND1(VELMORA_EXPAND1(VELMORA_EXPAND1(__VA_ARGS__)))
#define VELMORA_EXPAND1(...) __VA_ARGS__
// VELMORA_FOR_EACH(m, a, b, c) gives m(a), m(b), m(c) (up to 81 arguments).
#define VELMORA_FOR_EACH(macro, ...) \
    __VA_OPT__(VELMORA_EXPAND(VELMORA_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define VELMORA_FOR_EACH_STEP(macro, first, ...) \
    macro(first) __VA_OPT__(, VELMORA_FOR_EACH_AGAIN VELMORA_PARENS(macro, __VA_ARGS__))
#define VELMORA_FOR_EACH_AGAIN() VELMORA_FOR_EACH_STEP

#define VELMORA_FIELD_OF(member) ::velmora::reflect::field(#member, &VelmoraSelf::member)

// Inside a structure: its fields in declared order, each under its own name as JSON key.
#define VELMORA_FIELDS(Type, ...)                                                \
    using VelmoraSelf = Type;                                                    \
    static constexpr auto fields() {                                             \
        return std::make_tuple(VELMORA_FOR_EACH(VELMORA_FIELD_OF, __VA_ARGS__)); \
    }

// Inside a structure: fields given as explicit velmora::reflect::field(key, &T::member).
#define VELMORA_FIELD_LIST(...)              \
    static constexpr auto fields() {         \
        return std::make_tuple(__VA_ARGS__); \
    }

// Inside a data type: equality over the declared fields, and std::hash over the same fields.
#define VELMORA_VALUE_EQUALITY(Type)                       \
    using VelmoraHashable = void;                          \
    friend bool operator==(const Type& a, const Type& b) { \
        return ::velmora::reflect::valuesEqual(a, b);      \
    }

// Inside an enumeration with payload (a structure whose `value` is the variant of its cases):
// the marker the coders look for, and is<Case>() / as<Case>() to inspect the case.
#define VELMORA_PAYLOAD_ENUM                        \
    using VelmoraPayloadEnum = void;                \
    template <class Case>                           \
    bool is() const {                               \
        return std::holds_alternative<Case>(value); \
    }                                               \
    template <class Case>                           \
    const Case* as() const {                        \
        return std::get_if<Case>(&value);           \
    }

// Inside a case structure of an enumeration with payload.
#define VELMORA_CASE(name) static constexpr std::string_view caseName = name;

#define VELMORA_ENUM_TEXT(c) ::velmora::reflect::caseText(#c)

// At namespace scope: an enumeration without payload whose case names are its texts.
#define VELMORA_ENUM(Name, ...)                                  \
    enum class Name { __VA_ARGS__ };                             \
    constexpr auto velmoraEnumNames(Name*) {                     \
        return std::to_array<std::string_view>(                  \
            {VELMORA_FOR_EACH(VELMORA_ENUM_TEXT, __VA_ARGS__)}); \
    }

namespace velmora {

// The text of an enumeration case (its JSON form and raw value).
template <reflect::ReflectedEnum E>
constexpr std::string_view toString(E value) {
    constexpr auto names = reflect::enumNames<E>();
    auto index = static_cast<std::size_t>(value);
    return index < names.size() ? names[index] : std::string_view{};
}

// The case whose text equals `text` exactly (letter case included), or nothing.
template <reflect::ReflectedEnum E>
constexpr std::optional<E> fromString(std::string_view text) {
    constexpr auto names = reflect::enumNames<E>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case in declared order.
template <reflect::ReflectedEnum E>
constexpr auto allCases() {
    constexpr auto count = reflect::enumNames<E>().size();
    std::array<E, count> cases{};
    for (std::size_t i = 0; i < count; ++i) cases[i] = static_cast<E>(i);
    return cases;
}

}  // namespace velmora
