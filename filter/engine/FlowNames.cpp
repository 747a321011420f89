#include "filter/engine/FlowNames.hpp"

#include "filter/engine/EngineTypes.hpp"
#include "filter/engine/HostNames.hpp"

namespace velmora {

const std::optional<std::string_view>& FlowNames::normalizedHost() const {
    if (!host_) {
        host_.emplace();
        if (facts_.remoteHost) *host_ = normalizedHostView(*facts_.remoteHost, hostStorage_);
    }
    return *host_;
}

const std::optional<IPAddress>& FlowNames::parsedAddress() const {
    if (facts_.remoteIP && facts_.remoteAddress) return facts_.remoteIP;
    if (!address_) {
        address_.emplace();
        if (facts_.remoteAddress) *address_ = IPAddress::parse(*facts_.remoteAddress);
    }
    return *address_;
}

}  // namespace velmora
