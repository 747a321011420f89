/*
 * Picks the physical network from the dynamic store: it reads the configured service order, walks
 * the IPv4 services, drops those on tunnel or loopback interfaces or without an IPv4 router, and
 * keeps the best ranked. The winner is then completed with a Wi-Fi flag and the router's hardware
 * address from the interface's neighbour table. Missing or malformed store values are treated as
 * absent, so a partial store still gives as much as it can.
 */
#include "filter/identity/PhysicalNetwork.hpp"

#include <climits>
#include <cstdio>
#include <vector>

#include "filter/engine/IPAddress.hpp"
#include "filter/engine/TunnelInterfaces.hpp"

namespace velmora {
namespace {

std::optional<std::string> textEntry(const StoreValue& dict, const char* key) {
    if (!dict.is_object()) return std::nullopt;
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The fourth piece of the key split at "/" (empty pieces dropped), or an empty text.
std::string serviceIDOf(std::string_view key) {
    int piece = 0;
    size_t pos = 0;
    while (pos <= key.size()) {
        size_t slash = key.find('/', pos);
        std::string_view part =
            key.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        // "State:/Network/Service/X/IPv4" splits into "State:", "Network", "Service" and "X", so
        // the result is "X".
        if (!part.empty() && ++piece == 4) return std::string(part);
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return {};
}

}  // namespace

std::optional<PhysicalNetwork> PhysicalNetwork::current(DynamicStore* store) {
    if (!store) return std::nullopt;

    std::vector<std::string> serviceOrder;
    if (auto global = store->copyValue("Setup:/Network/Global/IPv4");
        global && global->is_object()) {
        auto it = global->find("ServiceOrder");
        // The order is taken whole or not at all: a single entry that is not text leaves it empty,
        // and the candidates then tie on rank.
        bool allTexts = it != global->end() && it->is_array();
        if (allTexts)
            for (const auto& v : *it) allTexts = allTexts && v.is_string();
        if (allTexts)
            for (const auto& v : *it) serviceOrder.push_back(v.get<std::string>());
    }

    auto keys = store->copyKeyList("State:/Network/Service/[^/]+/IPv4");
    if (!keys) return std::nullopt;

    struct Candidate {
        size_t rank;
        std::string interfaceName;
        std::string router;
    };
    std::optional<Candidate> best;
    for (const auto& key : *keys) {
        auto value = store->copyValue(key);
        if (!value) continue;
        auto interfaceName = textEntry(*value, "InterfaceName");
        auto router = textEntry(*value, "Router");
        if (!interfaceName || !router) continue;
        if (isTunnelOrLoopbackInterfaceName(*interfaceName)) continue;
        auto address = IPAddress::parse(*router);
        if (!address || !address->isV4()) continue;
        std::string service = serviceIDOf(key);
        // A service absent from the configured order ranks last but can still win when nothing
        // better turns up. With the order [A, B], keys listed as C, B, A get ranks SIZE_MAX, 1 and
        // 0, and A is chosen.
        size_t rank = SIZE_MAX;
        for (size_t i = 0; i < serviceOrder.size(); ++i) {
            if (serviceOrder[i] == service) {
                rank = i;
                break;
            }
        }
        // Strictly lower only: among equal ranks the one listed first stays.
        if (!best || rank < best->rank) best = Candidate{rank, *interfaceName, *router};
    }
    if (!best) return std::nullopt;

    PhysicalNetwork network;
    network.interfaceName = best->interfaceName;
    network.gatewayIP = best->router;
    // The mere presence of the AirPort entry marks the interface as Wi-Fi; its content is not
    // read.
    network.isWiFi =
        store->copyValue("State:/Network/Interface/" + best->interfaceName + "/AirPort")
            .has_value();
    // The qualification is needed: inside this member function the plain name would find the data
    // member gatewayMAC.
    network.gatewayMAC = velmora::gatewayMAC(*store, best->interfaceName, best->router);
    return network;
}

std::string PhysicalNetwork::defaultName(const PhysicalNetwork& network) {
    return (network.isWiFi ? "Wi-Fi network (router " : "Wired network (router ") +
           network.gatewayIP + ")";
}

std::optional<std::string> gatewayMAC(DynamicStore& store, std::string_view interfaceName,
                                      std::string_view router) {
    auto gateway = IPAddress::parse(router);
    if (!gateway || !gateway->isV4()) return std::nullopt;
    auto table = store.copyValue("State:/Network/Interface/" + std::string(interfaceName) + "/ARP");
    if (!table || !table->is_object()) return std::nullopt;
    for (const auto& [address, link] : table->items()) {
        // Parsed addresses are compared, not texts, and entries that do not parse are skipped. The
        // first match settles the result, even if its link address turns out to be unusable.
        auto entry = IPAddress::parse(address);
        if (entry && *entry == *gateway) return formatMAC(link);
    }
    return std::nullopt;
}

std::optional<std::string> formatMAC(const StoreValue& linkAddress) {
    if (!linkAddress.is_array() || linkAddress.size() != 6) return std::nullopt;
    std::string text;
    for (const auto& byte : linkAddress) {
        // The range check also guarantees that each byte prints as two digits and fits the buffer
        // with its terminator. The list [0, 26, 255, 1, 2, 3] gives "00:1a:ff:01:02:03".
        if (!byte.is_number_integer() || byte.get<long long>() < 0 || byte.get<long long>() > 255)
            return std::nullopt;
        char part[4];
        std::snprintf(part, sizeof part, "%02x", static_cast<unsigned>(byte.get<long long>()));
        if (!text.empty()) text += ':';
        text += part;
    }
    // Neither value can be a router's own address: all ones is the Ethernet broadcast address, and
    // all zeros identifies no device.
    if (text == "00:00:00:00:00:00" || text == "ff:ff:ff:ff:ff:ff") return std::nullopt;
    return text;
}

}  // namespace velmora
