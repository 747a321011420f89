/*
 * Checks rules before they are used and words the problem for the user. validate returns the first
 * problem it finds, or nothing for a good rule, asking about the destination, then the port, then
 * the rule as a whole. firstSharedRuleID is separate and looks for repeated ids across two lists.
 */
#include "filter/engine/RuleValidation.hpp"

#include <unordered_set>

#include "filter/engine/HostNames.hpp"
#include "filter/engine/IPAddress.hpp"

namespace velmora {
namespace {

constexpr std::string_view kOpenQuote = "\u201C";
constexpr std::string_view kCloseQuote = "\u201D";

std::string quoted(const std::string& value, std::string_view rest) {
    std::string out(kOpenQuote);
    out += value;
    out += kCloseQuote;
    out += rest;
    return out;
}

std::optional<std::string> remoteProblem(const RemoteMatch& remote) {
    // Domains and hosts share one check, so the pointer picks whichever text the rule holds and
    // stays null for other kinds.
    const std::string* name = nullptr;
    if (const auto* d = std::get_if<RemoteMatch::Domain>(&remote.value)) name = &d->text;
    if (const auto* h = std::get_if<RemoteMatch::Host>(&remote.value)) name = &h->text;
    if (name) {
        const std::string n = normalizeHost(*name);
        // The normalised name is tested, but the message quotes the text as entered so the user
        // recognises it.
        if (n.empty() || n.find_first_of(" /") != std::string::npos) {
            return quoted(*name, " isn't a valid host name.");
        }
        return std::nullopt;
    }
    if (const auto* ip = std::get_if<RemoteMatch::IP>(&remote.value)) {
        if (!IPAddress::parse(ip->text)) return quoted(ip->text, " isn't a valid IP address.");
        return std::nullopt;
    }
    if (const auto* cidr = std::get_if<RemoteMatch::CIDR>(&remote.value)) {
        if (!parseCIDR(cidr->text)) {
            return quoted(cidr->text, " isn't a valid address range. Use the form 10.0.0.0/8.");
        }
    }
    // Reached by a valid range and by the kinds without text to check, any destination and the
    // local network.
    return std::nullopt;
}

std::optional<std::string> portProblem(const PortMatch& port) {
    if (const auto* single = std::get_if<PortMatch::Single>(&port.value)) {
        if (single->port < 1 || single->port > 65535) return "Ports run from 1 to 65535.";
    }
    if (const auto* range = std::get_if<PortMatch::Range>(&port.value)) {
        // With the first port at least 1, the last at most 65535 and first not above last, both
        // ends are within bounds. A reversed range such as 443 to 80 is refused, while 80 to 80
        // passes.
        if (range->first < 1 || range->first > range->last || range->last > 65535) {
            return "That port range isn't valid.";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> validate(const FirewallRule& rule) {
    if (auto problem = remoteProblem(rule.remote)) return problem;
    if (auto problem = portProblem(rule.port)) return problem;
    // Naming an app or any destination, even the local network, is enough to pass. A limit on port
    // or protocol alone is not.
    if (rule.action == RuleAction::ask &&
        std::holds_alternative<RemoteMatch::Any>(rule.remote.value) && !rule.appKey) {
        return "An Ask rule for every app would prompt for everything. Pick an app or a "
               "destination.";
    }
    return std::nullopt;
}

std::optional<std::string> firstSharedRuleID(const std::vector<FirewallRule>& kept,
                                             const std::vector<FirewallRule>& added) {
    std::unordered_set<std::string> ids;
    for (const auto& rule : kept) ids.insert(rule.id.string());
    for (const auto& rule : added) {
        // Inserting while checking also catches two added rules that share an id with each other.
        // Repeats within `kept` are not reported: kept A, A with added B, B returns B.
        if (!ids.insert(rule.id.string()).second) return rule.id.string();
    }
    return std::nullopt;
}

}  // namespace velmora
