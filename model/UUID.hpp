#pragma once
// A 128-bit identifier, written as 36 characters (8-4-4-4-12 hexadecimal digits) in upper case
// and read in either case.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};  // all zero: the nil identifier

    // A fresh random (version 4) identifier.
    static UUID random();
    // The identifier written in `text`, or nothing when it is not of the 36-character form.
    static std::optional<UUID> parse(std::string_view text);

    // Upper-case 36-character text.
    std::string string() const;
    // The same 36 characters into `out`, which has room for them (no terminating zero).
    void writeText(char* out) const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;
};

}  // namespace velmora

template <>
struct std::hash<velmora::UUID> {
    std::size_t operator()(const velmora::UUID& id) const noexcept {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size()));
    }
};
