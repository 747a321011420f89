/*
 * Turns model values into short texts and builds the rules the user starts from. The label
 * functions map enum values to words, and summary joins such labels into one line. destinationOf
 * picks the remote end for a rule from a connection, destinationRule wraps a remote end in a
 * complete rule, and destinationLabel turns it back into text. The functions keep no state between
 * calls.
 */
#include "app/core/ModelLabels.hpp"

#include <cctype>

#include "model/PlatformWording.hpp"
#include "model/Settings.hpp"

namespace velmora {
namespace {

// Returns a reference to either the argument or a static empty optional, so nothing is copied and
// the result stays valid as long as the argument does. Callers can then test a missing text and an
// empty one in the same way.
const std::optional<std::string>& nonEmpty(const std::optional<std::string>& text) {
    static const std::optional<std::string> none;
    return text && !text->empty() ? text : none;
}

// The labels in this summary are plain ASCII words.
std::string lowered(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string displayDestination(const ConnectionRecord& record) {
    if (const auto& host = nonEmpty(record.remoteHost)) return *host;
    if (const auto& address = nonEmpty(record.remoteAddress)) return *address;
    return std::string(kUnknownDestination);
}

std::string endpointLabel(const ConnectionRecord& record) {
    std::string out = record.remoteAddress ? *record.remoteAddress : std::string("\u2014");
    if (record.remotePort) {
        // A colon already in the text means an IPv6 address, where ":443" would read as one more
        // group, so the port is set apart with a dot. The dash for a missing address has no colon
        // and takes the plain form.
        out += out.find(':') != std::string::npos ? " \u00b7 " : ":";
        out += std::to_string(*record.remotePort);
    }
    return out;
}

std::string_view label(FlowProtocol proto) {
    switch (proto) {
        case FlowProtocol::tcp: return "TCP";
        case FlowProtocol::udp: return "UDP";
        case FlowProtocol::other: return "Other";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new protocol is left out.
    return "Other";
}

std::string label(NetScope scope) {
    switch (scope) {
        case NetScope::internet: return "Internet";
        case NetScope::localNetwork: return "Local network";
        case NetScope::loopback: return linuxWording("This Mac");
        case NetScope::multicast: return "Local broadcast";
        case NetScope::unknown: break;
    }
    return "Unknown";
}

std::string summary(const NetworkProfile& profile) {
    std::string out = "Incoming: " + lowered(label(profile.inbound));
    out += profile.allowLocalNetwork ? " \u00b7 local devices allowed"
                                     : " \u00b7 local devices blocked";
    // A profile without a kill switch value of its own adds no clause, rather than one saying it
    // is off.
    if (profile.killSwitch) out += " \u00b7 kill switch " + lowered(label(*profile.killSwitch));
    return out;
}

// The app fields are left as FirewallRule sets them, since this rule names no app. Both dates get
// the same `now`, so a new rule reads as unmodified.
FirewallRule blankRule(Date now) {
    FirewallRule rule;
    rule.id = UUID::random();
    rule.direction = RuleDirection::outbound;
    rule.remote = RemoteMatch::any();
    rule.port = PortMatch::any();
    rule.proto = RuleProtocol::any;
    rule.action = RuleAction::block;
    rule.enabled = true;
    rule.note = "";
    rule.provenance = RuleProvenance::user;
    rule.created = now;
    rule.modified = now;
    return rule;
}

FirewallRule destinationRule(std::string appKey, std::string appName, std::string appPath,
                             FlowDirection direction, RemoteMatch remote, RuleAction action,
                             Date now) {
    FirewallRule rule;
    rule.id = UUID::random();
    rule.appKey = std::move(appKey);
    rule.appName = std::move(appName);
    rule.appPath = std::move(appPath);
    // The flow and rule directions are separate enums, so the value is mapped by hand; whatever is
    // not inbound becomes outbound.
    rule.direction =
        direction == FlowDirection::inbound ? RuleDirection::inbound : RuleDirection::outbound;
    rule.remote = std::move(remote);
    rule.port = PortMatch::any();
    rule.proto = RuleProtocol::any;
    rule.action = action;
    rule.enabled = true;
    rule.note = "";
    rule.provenance = RuleProvenance::user;
    rule.created = now;
    rule.modified = now;
    return rule;
}

int sortRank(RuleAction action) {
    switch (action) {
        case RuleAction::block: return 2;
        case RuleAction::ask: return 1;
        case RuleAction::allow: return 0;
    }
    return 0;
}

RemoteMatch destinationOf(const ConnectionRecord& record) {
    if (record.remoteHost && !record.hostIsInferred) return RemoteMatch::host(*record.remoteHost);
    if (record.remoteAddress) return RemoteMatch::ip(*record.remoteAddress);
    return RemoteMatch::any();
}

std::string destinationLabel(const RemoteMatch& remote) {
    // std::visit needs an overload for each alternative, so adding a kind of destination without a
    // label here fails to compile.
    struct Visitor {
        std::string operator()(const RemoteMatch::Any&) const { return "Any destination"; }
        // The text is held without the wildcard: "example.com" is shown as "*.example.com".
        std::string operator()(const RemoteMatch::Domain& d) const { return "*." + d.text; }
        std::string operator()(const RemoteMatch::Host& h) const { return h.text; }
        std::string operator()(const RemoteMatch::IP& ip) const { return ip.text; }
        std::string operator()(const RemoteMatch::CIDR& c) const { return c.text; }
        std::string operator()(const RemoteMatch::LocalNetwork&) const { return "Local network"; }
    };
    return std::visit(Visitor{}, remote.value);
}

}  // namespace velmora
