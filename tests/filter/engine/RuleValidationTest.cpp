/*
 * Runs validate over a table of rules and compares the result with the exact text expected, or
 * with no value where the rule is acceptable. Each row builds its rule through a small helper that
 * sets only the fields under test and leaves the others at their defaults. Because whole messages
 * are compared, a change of wording has to be made here too.
 */
#include "filter/engine/RuleValidation.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// `forApp` sets just the app key, which is enough to turn a rule for every app into a rule for
// one.
FirewallRule with(RemoteMatch remote, PortMatch port = PortMatch::any(),
                  RuleAction action = RuleAction::block, bool forApp = false) {
    FirewallRule r;
    r.remote = std::move(remote);
    r.port = std::move(port);
    r.action = action;
    if (forApp) r.appKey = "key";
    return r;
}

TEST(Validate, Table) {
    // Shared by two rows: a port alone does not narrow an Ask rule enough, so any destination with
    // port 443 is refused as well. An app or the local network as destination is enough.
    const std::string kAsk =
        "An Ask rule for every app would prompt for everything. Pick an app or a destination.";
    struct Case {
        FirewallRule rule;
        std::optional<std::string> message;
    };
    // Messages quote the destination as it was typed, blanks included, though a valid name may
    // have blanks around it and a dot at its end. Ports are tested on both sides of each limit: 1
    // and 65535 pass, 0 and 65536 do not. A range may consist of one port, as 80 to 80, but may
    // not run backwards.
    const Case cases[] = {
        {with(RemoteMatch::any()), std::nullopt},
        {with(RemoteMatch::host(" Example.com. ")), std::nullopt},
        {with(RemoteMatch::host("exa mple.com")),
         "\u201Cexa mple.com\u201D isn't a valid host name."},
        {with(RemoteMatch::domain("a/b")), "\u201Ca/b\u201D isn't a valid host name."},
        {with(RemoteMatch::host(" . . ")), "\u201C . . \u201D isn't a valid host name."},
        {with(RemoteMatch::host("...")), "\u201C...\u201D isn't a valid host name."},
        {with(RemoteMatch::domain("")), "\u201C\u201D isn't a valid host name."},
        {with(RemoteMatch::ip("10.0.0.1")), std::nullopt},
        {with(RemoteMatch::ip("10.0.0.256")), "\u201C10.0.0.256\u201D isn't a valid IP address."},
        {with(RemoteMatch::cidr("10.0.0.0/8")), std::nullopt},
        {with(RemoteMatch::cidr("10.0.0.0/33")),
         "\u201C10.0.0.0/33\u201D isn't a valid address range. Use the form 10.0.0.0/8."},
        {with(RemoteMatch::localNetwork(), PortMatch::single(1)), std::nullopt},
        {with(RemoteMatch::any(), PortMatch::single(65535)), std::nullopt},
        {with(RemoteMatch::any(), PortMatch::single(0)), "Ports run from 1 to 65535."},
        {with(RemoteMatch::any(), PortMatch::single(65536)), "Ports run from 1 to 65535."},
        {with(RemoteMatch::any(), PortMatch::range(10, 5)), "That port range isn't valid."},
        {with(RemoteMatch::any(), PortMatch::range(0, 80)), "That port range isn't valid."},
        {with(RemoteMatch::any(), PortMatch::range(80, 65536)), "That port range isn't valid."},
        {with(RemoteMatch::any(), PortMatch::range(80, 80)), std::nullopt},
        // The destination is checked before the port, and both before the Ask rule.
        {with(RemoteMatch::ip("x"), PortMatch::single(0)),
         "\u201Cx\u201D isn't a valid IP address."},
        {with(RemoteMatch::any(), PortMatch::single(0), RuleAction::ask),
         "Ports run from 1 to 65535."},
        {with(RemoteMatch::any(), PortMatch::any(), RuleAction::ask), kAsk},
        {with(RemoteMatch::any(), PortMatch::single(443), RuleAction::ask), kAsk},
        {with(RemoteMatch::localNetwork(), PortMatch::any(), RuleAction::ask), std::nullopt},
        {with(RemoteMatch::any(), PortMatch::any(), RuleAction::ask, true), std::nullopt},
    };
    // An absent message means valid; an empty text would not be equal to it. The summary
    // identifies the row that failed.
    for (const auto& c : cases) EXPECT_EQ(validate(c.rule), c.message) << c.rule.summary();
}

}  // namespace
}  // namespace velmora
