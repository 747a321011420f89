#pragma once
// A flow's host and address in the forms the destination tests compare (the host normalised,
// the address parsed), each worked out the first time a test needs it and then shared by every
// step of the same decision.

#include <optional>
#include <string>
#include <string_view>

#include "filter/engine/IPAddress.hpp"

namespace velmora {

struct FlowFacts;

class FlowNames {
  public:
    explicit FlowNames(const FlowFacts& facts) : facts_(facts) {}
    FlowNames(const FlowNames&) = delete;
    FlowNames& operator=(const FlowNames&) = delete;

    const FlowFacts& facts() const { return facts_; }
    // The reported host, normalised; nothing when the flow has none. Asked by every rule with
    // a name, so the answer once worked out is returned inline.
    const std::optional<std::string_view>& normalizedHost() const {
        return host_ ? *host_ : workOutHost();
    }
    // The remote address, parsed; nothing when it is absent or not an address.
    const std::optional<IPAddress>& parsedAddress() const {
        return address_ ? *address_ : workOutAddress();
    }

  private:
    const std::optional<std::string_view>& workOutHost() const;
    const std::optional<IPAddress>& workOutAddress() const;

    const FlowFacts& facts_;
    mutable std::optional<std::optional<std::string_view>> host_;
    mutable std::string hostStorage_;
    mutable std::optional<std::optional<IPAddress>> address_;
};

}  // namespace velmora
