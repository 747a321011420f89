/*
 * Ranks a firewall rule by how narrowly it matches and renders it as one line of user-facing text.
 * Both start from the same rule fields: specificity() adds points for each field that narrows the
 * match, while summary() joins the wording of those fields with a separator. The remote and port
 * variants are read through std::visit, and the file-local helpers supply the scores and words.
 */
#include "model/FirewallRule.hpp"

#include <variant>

namespace velmora {

namespace {

constexpr std::string_view kPartSeparator = " \xC2\xB7 ";  // space, U+00B7 middle dot, space

// Merges a set of lambdas into one callable whose overload is chosen by the alternative the
// variant holds. An alternative that no lambda accepts stops the build, so a new kind of match
// cannot be forgotten here.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17, used for fuzzing).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::int64_t remoteScore(const RemoteMatch& remote) {
    return std::visit(Overloaded{
                          [](const RemoteMatch::Any&) { return 0; },
                          [](const RemoteMatch::Domain&) { return 3; },
                          [](const RemoteMatch::Host&) { return 4; },
                          [](const RemoteMatch::IP&) { return 4; },
                          [](const RemoteMatch::CIDR&) { return 3; },
                          [](const RemoteMatch::LocalNetwork&) { return 2; },
                      },
                      remote.value);
}

std::string destinationText(const RemoteMatch& remote) {
    return std::visit(
        Overloaded{
            [](const RemoteMatch::Any&) { return std::string(); },
            [](const RemoteMatch::Domain& d) { return "*." + d.text; },
            [](const RemoteMatch::Host& h) { return h.text; },
            [](const RemoteMatch::IP& i) { return i.text; },
            [](const RemoteMatch::CIDR& c) { return c.text; },
            [](const RemoteMatch::LocalNetwork&) { return std::string("Local network"); },
        },
        remote.value);
}

std::string_view actionWord(RuleAction action) {
    switch (action) {
        case RuleAction::allow:
            return "Allow";
        case RuleAction::block:
            return "Block";
        case RuleAction::ask:
            return "Ask";
    }
    // Reached only by a value outside the enumerators, which then reads as the restrictive action.
    return "Block";
}

std::string_view directionText(RuleDirection direction) {
    switch (direction) {
        case RuleDirection::any:
            return "in and out";
        case RuleDirection::outbound:
            return "outbound";
        case RuleDirection::inbound:
            return "inbound";
    }
    return "outbound";
}

}  // namespace

std::string_view label(RuleProtocol proto) {
    switch (proto) {
        case RuleProtocol::any:
            return "Any";
        case RuleProtocol::tcp:
            return "TCP";
        case RuleProtocol::udp:
            return "UDP";
    }
    return "Any";
}

std::string PortMatch::label() const {
    return std::visit(Overloaded{
                          [](const Any&) { return std::string("Any port"); },
                          [](const Single& s) { return "Port " + std::to_string(s.port); },
                          [](const Range& r) {
                              // U+2013 en dash between the two numbers, no spaces.
                              return "Ports " + std::to_string(r.first) + "\xE2\x80\x93" +
                                     std::to_string(r.last);
                          },
                      },
                      value);
}

// An app outweighs any single other criterion, but not all of them together: a rule with only an
// app scores 8, and so does one without an app that has a host, port, protocol and direction (4 +
// 2 + 1 + 1). The highest score is 16.
std::int64_t FirewallRule::specificity() const {
    std::int64_t score = 0;
    if (appKey) score += 8;
    score += remoteScore(remote);
    if (!port.is<PortMatch::Any>()) score += 2;
    if (proto != RuleProtocol::any) score += 1;
    if (direction != RuleDirection::any) score += 1;
    return score;
}

// The direction is always printed, other criteria only when they narrow the rule. A rule without
// any reads "Block Any app · in and out"; one for domain example.com adds "to *.example.com".
std::string FirewallRule::summary() const {
    std::string text(actionWord(action));
    text += ' ';
    if (appName) {
        text += *appName;
    } else if (appKey) {
        text += "App";
    } else {
        text += "Any app";
    }
    text += kPartSeparator;
    text += directionText(direction);
    if (!remote.is<RemoteMatch::Any>()) {
        text += kPartSeparator;
        text += "to ";
        text += destinationText(remote);
    }
    if (!port.is<PortMatch::Any>()) {
        std::string portText = port.label();
        // Relies on the Any check above: both remaining labels start with "P", whereas "Any port"
        // would be garbled.
        portText[0] = 'p';  // "Port 443" -> "port 443", "Ports ..." -> "ports ..."
        text += kPartSeparator;
        text += portText;
    }
    if (proto != RuleProtocol::any) {
        text += kPartSeparator;
        text += label(proto);
    }
    return text;
}

}  // namespace velmora
