#include "filter/engine/FlowNames.hpp"

#include "filter/engine/EngineTypes.hpp"
#include "filter/engine/HostNames.hpp"

namespace velmora {

const std::optional<std::string_view>& FlowNames::workOutHost() const {
    host_.emplace();
    if (facts_.remoteHost) *host_ = normalizedHostView(*facts_.remoteHost, hostStorage_);
    return *host_;
}

const std::optional<IPAddress>& FlowNames::workOutAddress() const {
    // The parsed form the caller handed over is taken as it is.
    if (facts_.remoteIP && facts_.remoteAddress) {
        address_.emplace(facts_.remoteIP);
    } else {
        address_.emplace();
        if (facts_.remoteAddress) *address_ = IPAddress::parse(*facts_.remoteAddress);
    }
    return *address_;
}

}  // namespace velmora
