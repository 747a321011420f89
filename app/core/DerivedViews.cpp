/*
 * Derives lists, counts and status texts from a const AppState and holds nothing between calls.
 * Filters over the connections and apps feed the lists and counts; the settings in effect on the
 * current network feed the kill switch and new-app checks. attentionMessages gathers those
 * results, firewallState ranks them against the extension status and the settings, and
 * statusHeadline words the outcome, going back to the messages or the extension status for detail.
 * The lists are copies, so they stay valid after the state changes.
 */
#include "app/core/DerivedViews.hpp"

#include <algorithm>
#include <unordered_set>

#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"
#include "model/PlatformWording.hpp"

namespace velmora {
namespace {

// A blocked record is not active even when it has no closing time.
bool isActive(const ConnectionRecord& record) {
    return !record.closedAt && record.verdict != Verdict::blocked;
}

// Copies the records that pass `keep`, then sorts the copies with `later`. std::sort needs a
// strict ordering, so `later` must compare with > and not >=; records with equal times come out in
// no fixed order.
template <class Keep, class Later>
std::vector<ConnectionRecord> connectionsWhere(const AppState& state, Keep keep, Later later) {
    std::vector<ConnectionRecord> out;
    out.reserve(state.connections.size());
    for (const auto& [id, record] : state.connections) {
        if (keep(record)) out.push_back(record);
    }
    std::sort(out.begin(), out.end(), later);
    return out;
}

template <class Keep>
std::vector<AppProfile> appsWhere(const AppState& state, Keep keep) {
    std::vector<AppProfile> out;
    for (const auto& [key, profile] : state.apps) {
        if (keep(profile)) out.push_back(profile);
    }
    std::sort(out.begin(), out.end(),
              [](const AppProfile& a, const AppProfile& b) { return a.lastSeen > b.lastSeen; });
    return out;
}

// With no profile id reported, the lookup gets nullopt and Policy::profile decides the result. The
// view points into the state's own string, which lives through the call.
std::optional<NetworkProfile> currentProfile(const AppState& state) {
    return state.policy.profile(state.network.profileID
                                    ? std::optional<std::string_view>(*state.network.profileID)
                                    : std::nullopt);
}

// Picks the singular ending for exactly 1 and the plural for any other number; the pieces bring
// their own spaces. With " app", " has" and "s have", 1 starts "1 app has" and 2 starts "2 apps
// have".
std::string counted(std::size_t n, const char* noun, const char* one, const char* many,
                    const char* rest) {
    return std::to_string(n) + noun + (n == 1 ? one : many) + rest;
}

}  // namespace

std::vector<ConnectionRecord> sortedConnections(const AppState& state) {
    return connectionsWhere(
        state, [](const ConnectionRecord&) { return true; },
        [](const ConnectionRecord& a, const ConnectionRecord& b) {
            return a.lastActivity > b.lastActivity;
        });
}

std::vector<ConnectionRecord> activeConnections(const AppState& state) {
    std::vector<ConnectionRecord> out;
    for (const auto& [id, record] : state.connections) {
        if (isActive(record)) out.push_back(record);
    }
    return out;
}

namespace {
// Counts in place, so no records are copied as activeConnections would do.
std::size_t activeCount(const AppState& state, FlowDirection direction) {
    std::size_t n = 0;
    for (const auto& [id, record] : state.connections) {
        if (isActive(record) && record.direction == direction) ++n;
    }
    return n;
}
}  // namespace

std::size_t activeOutboundCount(const AppState& state) {
    return activeCount(state, FlowDirection::outbound);
}

std::size_t activeInboundCount(const AppState& state) {
    return activeCount(state, FlowDirection::inbound);
}

std::size_t activeDestinationCount(const AppState& state) {
    std::unordered_set<std::string> destinations;
    for (const auto& [id, record] : state.connections) {
        // Records that show the same text count once: active records showing a.example, a.example
        // and b.example give 2.
        if (isActive(record)) destinations.insert(displayDestination(record));
    }
    return destinations.size();
}

std::vector<AppProfile> appsNeedingReview(const AppState& state) {
    return appsWhere(state, [](const AppProfile& p) { return p.needsReview; });
}

std::vector<AppProfile> changedApps(const AppState& state) {
    return appsWhere(state, [](const AppProfile& p) { return p.identityChanged; });
}

std::vector<ConnectionRecord> blockedConnections(const AppState& state) {
    return connectionsWhere(
        state, [](const ConnectionRecord& r) { return r.verdict == Verdict::blocked; },
        [](const ConnectionRecord& a, const ConnectionRecord& b) {
            return a.startedAt > b.startedAt;
        });
}

KillSwitchMode effectiveKillSwitch(const AppState& state) {
    const auto profile = currentProfile(state);
    // An unset override differs from an explicit off: unset falls through to the global setting,
    // while off replaces it.
    if (profile && profile->killSwitch) return *profile->killSwitch;
    return state.policy.settings.killSwitch;
}

NewAppMode effectiveNewAppMode(const AppState& state) {
    const auto profile = currentProfile(state);
    if (profile && profile->newAppMode) return *profile->newAppMode;
    return state.policy.settings.newAppMode;
}

bool dnsFilteringWanted(const Policy& policy) {
    if (policy.dns.enabled) return true;
    if (!policy.profilesEnabled) return false;
    // Looks at every profile, not just the one of the current network, so the answer stays the
    // same when the computer changes networks.
    return std::any_of(policy.profiles.begin(), policy.profiles.end(),
                       [](const NetworkProfile& p) { return p.dnsFiltering == true; });
}

bool killSwitchHolding(const AppState& state) {
    return effectiveKillSwitch(state) != KillSwitchMode::off &&
           state.vpn.state != VPNLinkState::connected && state.connected;
}

// The order is the priority, because statusHeadline shows only the first message: a holding kill
// switch comes before changed apps, recovered rules and waiting apps. An empty result is what lets
// firewallState report active, so a message added here also changes the overall state.
std::vector<std::string> attentionMessages(const AppState& state) {
    std::vector<std::string> out;
    if (killSwitchHolding(state)) {
        out.emplace_back(
            "VelmoraVPN isn't connected, so the kill switch is blocking internet traffic.");
    }
    if (const auto changed = changedApps(state).size(); changed > 0) {
        out.push_back(counted(changed, " app", " has", "s have",
                              " changed since you made their rules."));
    }
    if (state.health == ProviderHealth::recoveredFromBackup) {
        out.emplace_back("Your rules file was damaged; the last good copy was restored.");
    }
    if (state.health == ProviderHealth::recoveredToDefaults) {
        out.emplace_back("Your rules couldn't be read, so safe defaults are in use.");
    }
    // The mode that applies on this network decides whether new apps are held back.
    if (effectiveNewAppMode(state) == NewAppMode::block) {
        // In the other new-app modes, apps that need review add no message and do not raise
        // attention.
        if (const auto waiting = appsNeedingReview(state).size(); waiting > 0) {
            out.push_back(counted(waiting, " new app", " is", "s are",
                                  " blocked until you allow them."));
        }
    }
    return out;
}

// The first match wins: extension status, link to the service, lockdown, pause, then attention. So
// lockdown is reported even during a pause, and a pause hides the attention messages.
FirewallState firewallState(const AppState& state, Date now) {
    using Kind = ExtensionStatus::Kind;
    switch (state.extStatus.kind) {
        case Kind::unknown:
        case Kind::notInApplications:
        case Kind::notInstalled:
        case Kind::installing:
        case Kind::needsApproval:
        case Kind::needsFilterPermission:
        case Kind::filterDisabled: return FirewallState::off;
        case Kind::unreachable:
        case Kind::failed: return FirewallState::notRunning;
        // A running extension is not enough for active; the link and the settings are still
        // checked below.
        case Kind::running: break;
    }
    if (!state.connected) return FirewallState::notRunning;
    const FirewallSettings& settings = state.policy.settings;
    if (settings.lockdown) return FirewallState::lockdown;
    // A pause that ends exactly at `now` is over. An expired time left in the settings has no
    // effect, so nothing needs to clear it for the state to move on.
    if (settings.rulesPausedUntil && *settings.rulesPausedUntil > now) return FirewallState::paused;
    if (!attentionMessages(state).empty()) return FirewallState::attention;
    return FirewallState::active;
}

// Takes the state from firewallState with the context's clock. context.calendar is dereferenced
// for a pause with an end time, so it must not be null then.
std::string statusHeadline(const AppState& state, const HeadlineContext& context) {
    using Kind = ExtensionStatus::Kind;
    switch (firewallState(state, context.now)) {
        case FirewallState::active:
            return linuxWording("Every connection on this Mac is checked against your rules. ") +
                   formatCount(state.counters.blockedToday) + " blocked today.";
        case FirewallState::attention: {
            const auto messages = attentionMessages(state);
            // The attention state means this list was not empty a moment ago for the same state,
            // so the fixed sentence is only a guard for front(), which needs an element.
            return messages.empty() ? std::string("Something needs a look.") : messages.front();
        }
        case FirewallState::lockdown:
            return "Only VelmoraVPN and essential system services can connect. Everything else "
                   "is blocked.";
        case FirewallState::paused: {
            const auto& until = state.policy.settings.rulesPausedUntil;
            // distantFuture marks a pause without an end, which gets its own sentence instead of a
            // date.
            if (until && *until == Date::distantFuture()) {
                return "App rules are paused until you turn them back on. The kill switch still "
                       "applies.";
            }
            return "App rules are paused until " +
                   (until ? untilText(*until, *context.calendar) : std::string("soon")) +
                   ". The kill switch still applies.";
        }
        case FirewallState::off:
            // Four of the seven kinds that count as off have their own sentence; unknown,
            // notInstalled and installing share the default.
            switch (state.extStatus.kind) {
                case Kind::notInApplications:
                    return linuxWording(
                        "Move VelmoraVPN Firewall to your Applications folder to install it.",
                        context.installPrefix);
                case Kind::needsApproval:
                    return linuxWording(
                        "Allow the firewall in System Settings \u203a General \u203a Login "
                        "Items & Extensions.");
                case Kind::needsFilterPermission:
                    return "Allow VelmoraVPN Firewall to filter network content to turn it on.";
                case Kind::filterDisabled:
                    return "The firewall is installed but switched off. Nothing is being "
                           "filtered.";
                default: return "The firewall isn't installed yet. Nothing is being filtered.";
            }
        case FirewallState::notRunning:
            // Only a failure carries its own text. An unreachable extension, and a running one
            // without a link to the service, get the general sentence below.
            if (state.extStatus.kind == Kind::failed) return state.extStatus.message;
            return "The filter isn't answering. If it doesn't recover in a few seconds, use "
                   "Settings \u203a Recovery.";
    }
    // Not reached for the states firewallState returns, since each case above returns on every
    // path.
    return {};
}

}  // namespace velmora
