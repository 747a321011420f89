#pragma once
// The parts a firewall rule is made of: direction, protocol, action, provenance, and the
// destination and port matchers (enumerations with payload).

#include <cstdint>
#include <string>
#include <variant>

#include "model/Reflection.hpp"

namespace velmora {

VELMORA_ENUM(RuleDirection, any, outbound, inbound)
VELMORA_ENUM(RuleProtocol, any, tcp, udp)
VELMORA_ENUM(RuleAction, allow, block, ask)
VELMORA_ENUM(RuleProvenance, builtIn, user, imported, prompt, policy)

// "Any" for `any`, "TCP" and "UDP" for the others.
std::string_view label(RuleProtocol proto);

// The destination a rule applies to. The texts are stored as given; validation checks them.
struct RemoteMatch {
    using Any = reflect::EmptyCase<"any">;
    using Domain = reflect::TextCase<"domain">;  // the name and every name below it
    using Host = reflect::TextCase<"host">;
    using IP = reflect::TextCase<"ip">;
    using CIDR = reflect::TextCase<"cidr">;  // an address, a slash and a prefix length
    using LocalNetwork = reflect::EmptyCase<"localNetwork">;

    std::variant<Any, Domain, Host, IP, CIDR, LocalNetwork> value{};

    static RemoteMatch any() { return {Any{}}; }
    static RemoteMatch domain(std::string name) { return {Domain{std::move(name)}}; }
    static RemoteMatch host(std::string name) { return {Host{std::move(name)}}; }
    static RemoteMatch ip(std::string address) { return {IP{std::move(address)}}; }
    static RemoteMatch cidr(std::string range) { return {CIDR{std::move(range)}}; }
    static RemoteMatch localNetwork() { return {LocalNetwork{}}; }

    VELMORA_PAYLOAD_ENUM
    VELMORA_VALUE_EQUALITY(RemoteMatch)
};

// The port a rule applies to (remote port outbound, local port inbound). Numbers are stored as
// given; validation checks them.
struct PortMatch {
    using Any = reflect::EmptyCase<"any">;
    struct Single {
        std::int64_t port = 0;
        VELMORA_CASE("single")
        VELMORA_FIELD_LIST(reflect::field("_0", &Single::port))
        VELMORA_VALUE_EQUALITY(Single)
    };
    struct Range {
        std::int64_t first = 0;
        std::int64_t last = 0;
        VELMORA_CASE("range")
        VELMORA_FIELD_LIST(reflect::field("_0", &Range::first), reflect::field("_1", &Range::last))
        VELMORA_VALUE_EQUALITY(Range)
    };

    std::variant<Any, Single, Range> value{};

    static PortMatch any() { return {Any{}}; }
    static PortMatch single(std::int64_t port) { return {Single{port}}; }
    static PortMatch range(std::int64_t first, std::int64_t last) { return {Range{first, last}}; }

    // "Port 443", "Ports 1000–2000" (en dash, no spaces), "Any port".
    std::string label() const;

    VELMORA_PAYLOAD_ENUM
    VELMORA_VALUE_EQUALITY(PortMatch)
};

}  // namespace velmora
