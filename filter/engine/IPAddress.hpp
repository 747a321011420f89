#pragma once
// IPv4 and IPv6 addresses: parsing from text, text form and prefix matching.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "model/FlowVocabulary.hpp"

namespace velmora {

class IPAddress {
  public:
    enum class Family { v4, v6 };

    static IPAddress v4(const std::array<std::uint8_t, 4>& bytes);
    // An IPv4-mapped address (::ffff:a.b.c.d) becomes the IPv4 address, as in the parser.
    static IPAddress v6(const std::array<std::uint8_t, 16>& bytes);

    // Parses an address written as text. Spaces and tabs around it, square brackets and an IPv6
    // zone ("%en0") are dropped; an IPv4-mapped IPv6 address becomes the IPv4 address.
    static std::optional<IPAddress> parse(std::string_view text);

    Family family() const { return family_; }
    bool isV4() const { return family_ == Family::v4; }
    bool isV6() const { return family_ == Family::v6; }
    // The address bytes in network order: exactly 4 or 16.
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), isV4() ? 4u : 16u}; }
    // 32 or 128.
    int bitCount() const { return isV4() ? 32 : 128; }

    // Dotted decimal for IPv4; for IPv6 the conventional form (lower-case hex, the longest run
    // of two or more zero groups shortened to "::", an embedded IPv4 tail for ::ffff:a.b.c.d and
    // ::a.b.c.d).
    std::string text() const;

    // Where the address lies: this machine, the local network, multicast, the internet, or
    // unknown for the unspecified addresses 0.0.0.0 and ::.
    NetScope scope() const;

    // True when the leading `prefix` bits of this address and of `network` are equal. Different
    // families never match; a prefix of 0 or less matches every address of the family; a prefix
    // longer than the address counts as the whole address.
    bool matches(const IPAddress& network, int prefix) const;

    // All 16 byte places as two machine words, read whole (an IPv4 address fills the first
    // four bytes and leaves the rest zero): for comparisons and hashes without a byte loop.
    std::array<std::uint64_t, 2> words() const {
        std::array<std::uint64_t, 2> w;
        std::memcpy(w.data(), bytes_.data(), 16);
        return w;
    }

    friend bool operator==(const IPAddress& a, const IPAddress& b) {
        // Unused bytes of an IPv4 address are zero, so comparing all 16 is exact.
        return a.family_ == b.family_ && a.words() == b.words();
    }

  private:
    IPAddress() = default;
    Family family_ = Family::v4;
    std::array<std::uint8_t, 16> bytes_{};  // unused tail bytes stay zero for IPv4
};

// The text form of 16 address bytes, as IPAddress::text() writes IPv6 (mapped addresses
// included, as "::ffff:a.b.c.d").
std::string ipv6Text(const std::array<std::uint8_t, 16>& bytes);

// An address range: the network address and its prefix length, which never exceeds the
// address's bit count.
struct CIDRRange {
    IPAddress address;
    int prefix = 0;
    friend bool operator==(const CIDRRange&, const CIDRRange&) = default;
};

// "10.0.0.0/8" gives 10.0.0.0 with prefix 8; an address alone gives its full length; anything
// else (an empty address or prefix, a prefix out of range or not a decimal number) gives nothing.
std::optional<CIDRRange> parseCIDR(std::string_view text);

}  // namespace velmora

template <>
struct std::hash<velmora::IPAddress> {
    std::size_t operator()(const velmora::IPAddress& address) const noexcept;
};
