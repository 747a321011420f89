#pragma once
// The VPN monitor's picture of the interfaces at one moment.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "filter/identity/PhysicalNetwork.hpp"
#include "model/Reflection.hpp"

namespace velmora {

struct InterfaceSnapshot {
    std::optional<std::string> primaryInterface{};  // e.g. "eth0" or "wg0"
    std::optional<std::string> primaryService{};
    std::optional<std::string>
        serviceName{};  // the service's user-visible name, or its interface subtype
    std::map<std::string, std::vector<std::string>>
        addressesByInterface{};  // in the system's order
    std::optional<PhysicalNetwork> physical{};

    // What counts as a change worth reporting: everything except the primary service id alone.
    bool differsFrom(const InterfaceSnapshot& other) const {
        return primaryInterface != other.primaryInterface || serviceName != other.serviceName ||
               addressesByInterface != other.addressesByInterface || physical != other.physical;
    }

    VELMORA_FIELDS(InterfaceSnapshot, primaryInterface, primaryService, serviceName,
                   addressesByInterface, physical)
    VELMORA_VALUE_EQUALITY(InterfaceSnapshot)
};

}  // namespace velmora
