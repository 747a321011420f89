// DNS verdicts (allow list, essential names, block list, installed blocklists, in that
// order), the day's DNS counters, the live DNS events and host names learned from answers.

#include <array>

#include "filter/core/EffectivePolicy.hpp"
#include "filter/core/FirewallCore.hpp"
#include "filter/engine/HostNames.hpp"

#ifndef VELMORA_WEB_DOMAIN
#define VELMORA_WEB_DOMAIN "velmoravpn.com"
#endif

namespace velmora {

namespace {

constexpr std::size_t kLiveDNSEvents = 300;
constexpr std::size_t kUnpushedDNSEvents = 200;

// Names the verdict never blocks, each with every name below it: the maker's web domain, two
// domains the maker's VPN client needs, the captive-portal check host, two OCSP hosts, the
// certificate-validation host and the time server host.
constexpr std::array<std::string_view, 8> kEssentialNames = {
    VELMORA_WEB_DOMAIN, "velmoravpn.net",  "velmora.network", "captive.apple.com",
    "ocsp.apple.com",   "ocsp2.apple.com", "valid.apple.com", "time.apple.com",
};

// The system's DNS resolver asks on behalf of others, so its name says nothing.
bool isSystemResolver(const AppIdentity& identity) {
    return identity.signer == SignerKind::apple && identity.signingID &&
           identity.signingID->starts_with("com.apple.mDNSResponder");
}

template <class T>
void appendBounded(std::deque<T>& list, const T& value, std::size_t limit) {
    list.push_back(value);
    while (list.size() > limit) list.pop_front();
}

// A question's name comes lower-cased and without a trailing dot from the wire parser; only
// a name that is not in that form yet is copied into it.
bool isNormalisedName(std::string_view name) {
    if (name.empty() || name.back() == '.') return name.empty();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (space(name.front()) || space(name.back())) return false;
    for (char c : name) {
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

FirewallCore::DNSVerdict FirewallCore::dnsVerdict(const std::optional<DNSQuestion>& question,
                                                  const std::optional<Bytes>& auditToken,
                                                  const std::string& upstream) {
    if (!question || question->name.empty()) return {};
    AppIdentity identity = identities->identity(auditTokenBytes(auditToken));
    const Date moment = now();

    // The event is made before the lock, and a blocked one handed to the history store after
    // it: the store's hand-off may wake its thread, which the lock need not wait for.
    auto shared = std::make_shared<DNSEvent>();
    DNSEvent& event = *shared;
    event.id = UUID::random();
    event.time = moment;
    if (!isSystemResolver(identity)) event.appName = identity.displayName;
    event.name = question->name;
    event.qtype = qtypeName(question->qtype);

    std::string normalised;
    std::string_view name = question->name;
    if (!isNormalisedName(name)) name = normalised = normalizeHost(name);

    std::unique_lock hold(lock);
    rollCountersIfNewDay(moment);
    upstreams.insert_or_assign(upstream, moment);
    ++counters.dnsQueriesToday;
    dnsDirty = true;

    const Effective& eff = effective();
    if (!eff.policy.dns.enabled || identity.isVendorSigned()) return {};

    auto listed = [&](const std::vector<Effective::ListEntry>& list) {
        for (const auto& entry : list) {
            if (entry.appliesAt(moment) && normalizedHostMatchesDomain(name, entry.domain))
                return true;
        }
        return false;
    };
    auto essential = [&] {
        for (auto domain : kEssentialNames) {
            if (normalizedHostMatchesDomain(name, domain)) return true;
        }
        return false;
    };

    if (listed(eff.allowList)) {
        event.blocked = false;
        event.reason = "On your allow list.";
    } else if (essential()) {
        event.blocked = false;
        event.reason = "Never blocked: needed by VelmoraVPN or macOS.";
    } else if (listed(eff.blockList)) {
        event.blocked = true;
        event.reason = "On your block list.";
        event.category = "custom";
    } else if (auto list = dnsLists->lookup(question->name, eff.policy.dns.categories)) {
        event.blocked = true;
        event.reason = "Listed in the " + blocklistLabel(*list) + " blocklist.";
        event.category = *list;
    } else {
        event.blocked = false;
        event.reason = "Not on any list you use.";
    }

    std::shared_ptr<const DNSEvent> kept = std::move(shared);
    appendBounded(dnsLive, kept, kLiveDNSEvents);
    appendBounded(dnsNew, kept, kUnpushedDNSEvents);
    if (event.blocked) ++counters.dnsBlockedToday;
    hold.unlock();
    if (kept->blocked) events->enqueue(*kept);
    return {kept->blocked, kept->reason};
}

void FirewallCore::learnAnswers(const std::string& name, const Bytes& response) {
    auto addresses = parseAnswerAddresses(response);
    if (addresses.empty()) return;
    std::lock_guard hold(lock);
    for (const auto& address : addresses) rememberHost(address, name);
}

void FirewallCore::setDNSProxyRunning(bool running) {
    std::lock_guard hold(lock);
    dnsProxyRunning = running;
    dnsDirty = true;
}

std::int64_t FirewallCore::installBlocklist(const std::string& id, std::int64_t version,
                                            std::string_view text) {
    // The store serialises installs under its own lock; the core lock is taken only after.
    std::int64_t count = dnsLists->install(id, version, text);
    std::lock_guard hold(lock);
    dnsDirty = true;
    return count;
}

}  // namespace velmora
