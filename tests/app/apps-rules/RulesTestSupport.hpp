#pragma once
// Rules, apps and a UTC calendar on the fixtures' fixed clock for the rules screen's tests.
#include <ctime>
#include <string>

#include "filter/engine/UntilText.hpp"
#include "model/FirewallRule.hpp"
#include "model/ObservedState.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora::screens::testing {

using velmora::testing::fixtures::kNow;

// A calendar in UTC whose "today" is kNow (2027-01-15 08:00 UTC).
inline const LocalCalendar& utcCalendar() {
    static const LocalCalendar calendar{[] { return kNow; }, [](std::int64_t seconds) {
                                            const auto t = static_cast<std::time_t>(seconds);
                                            std::tm parts{};
                                            gmtime_r(&t, &parts);
                                            return parts;
                                        }};
    return calendar;
}

inline FirewallRule rule(RuleAction action, RemoteMatch remote = RemoteMatch::any(),
                         double modifiedAgo = 0) {
    FirewallRule r;
    r.action = action;
    r.remote = std::move(remote);
    r.created = kNow - 86400;
    r.modified = kNow - modifiedAgo;
    return r;
}

// An app signed by someone other than the maker, so editors offer it.
inline AppProfile otherApp(const std::string& key, const std::string& name) {
    AppProfile app;
    app.identity.key = key;
    app.identity.displayName = name;
    app.identity.path = "/usr/bin/" + name;
    app.identity.teamID = "OTHERTEAM1";
    app.identity.signer = SignerKind::developerID;
    app.identity.cdHash = "abc123";
    return app;
}

}  // namespace velmora::screens::testing
