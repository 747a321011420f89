#pragma once
// The physical network underneath any tunnel: the interface of the primary non-tunnel IPv4
// service, its router and the router's hardware address. Built into both deliverables; it reads
// the network only through the dynamic store interface.

#include <optional>
#include <string>
#include <string_view>

#include "model/Reflection.hpp"
#include "platform/network/DynamicStore.hpp"

namespace velmora {

struct PhysicalNetwork {
    std::string interfaceName{};
    std::string gatewayIP{};                  // the router's IPv4 address as the store reports it
    std::optional<std::string> gatewayMAC{};  // "aa:bb:cc:dd:ee:ff", absent when unknown
    bool isWiFi = false;

    // Nothing without a store, without a usable service or when the key list cannot be read.
    static std::optional<PhysicalNetwork> current(DynamicStore* store);
    // "Wi-Fi network (router 192.168.1.1)" or "Wired network (router 192.168.1.1)".
    static std::string defaultName(const PhysicalNetwork& network);

    VELMORA_FIELDS(PhysicalNetwork, interfaceName, gatewayIP, gatewayMAC, isWiFi)
    VELMORA_VALUE_EQUALITY(PhysicalNetwork)
};

// The hardware address of `router` in the neighbour table of `interfaceName` (only there: two
// networks behind the same router address must not share one).
std::optional<std::string> gatewayMAC(DynamicStore& store, std::string_view interfaceName,
                                      std::string_view router);
// A link-layer address (a list of byte values) as six two-digit lower-case hexadecimal bytes
// joined by ":"; nothing unless it is exactly six bytes, or when it is all zeros or all ones.
std::optional<std::string> formatMAC(const StoreValue& linkAddress);

}  // namespace velmora
