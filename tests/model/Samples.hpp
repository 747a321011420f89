/*
 * Builds filled model values for tests and lets GoogleTest print them as JSON when a comparison
 * fails. Larger samples are put together from smaller ones: policy() takes in settings(), rule(),
 * dnsSettings(), profile() and knownNetwork(), so a change to one of those also changes what the
 * policy and message tests send. Each call returns a new value, and connection() draws random ids,
 * so a test that compares must keep one value and copy it. The designated initializers have to
 * follow the order in which the model declares its members, or the code does not compile.
 */
#pragma once
// Model values with every optional field present ("full") for the round-trip tests.

#include <ostream>

#include "model/Model.hpp"

namespace velmora {

// Test failures show model values as their JSON.
template <class T>
requires reflect::Structure<T> || reflect::PayloadEnum<T>
void PrintTo(const T& value, std::ostream* out) {
    *out << json::encode(value);
}

}  // namespace velmora

namespace velmora::samples {

// The key com.example.browser and the hash ab12 are the ones rule() uses, so both samples describe
// the same app. cdHash must stay set because the equality test resets it and expects the values to
// differ.
inline AppIdentity identity() {
    return AppIdentity{.key = "com.example.browser",
                       .displayName = "Browser",
                       .signingID = "com.example.browser",
                       .teamID = "ABCDE12345",
                       .bundleID = "com.example.browser",
                       .path = "/usr/bin/browser",
                       .bundlePath = "/opt/browser",
                       .signer = SignerKind::developerID,
                       .cdHash = "ab12"};
}

// Sets the optional members, among them expires and profileIDs, so that none of them is skipped by
// the writer. The id is not given here and comes from the type's own default.
inline FirewallRule rule() {
    return FirewallRule{.appKey = "com.example.browser",
                        .appName = "Browser",
                        .appPath = "/usr/bin/browser",
                        .appCDHash = "ab12",
                        .direction = RuleDirection::inbound,
                        .remote = RemoteMatch::cidr("10.0.0.0/8"),
                        .port = PortMatch::range(1000, 2000),
                        .proto = RuleProtocol::udp,
                        .action = RuleAction::ask,
                        .enabled = false,
                        .expires = Date{1700000300.25},
                        .note = "note \"quoted\" \xC3\xA9",
                        .provenance = RuleProvenance::prompt,
                        .created = Date{1700000000.5},
                        .modified = Date{1700000001.75},
                        .profileIDs = std::vector<std::string>{"home", "work"}};
}

inline DomainEntry domainEntry() {
    return DomainEntry{
        .domain = "ads.example", .added = Date{1.5}, .expires = Date{2.5}, .note = "n"};
}

// The block entry has an expiry and a note, while the allow entry has no expiry and an empty note,
// so both forms go through the coders. The equality test adds an entry to blockList and swaps
// indexes 0 and 1, so this list must not be empty.
inline DNSSettings dnsSettings() {
    return DNSSettings{
        .enabled = true,
        .categories = {"telemetry"},
        .blockList = {domainEntry()},
        .allowList = {DomainEntry{.domain = "ok.example", .added = Date{3}, .note = ""}},
        .blockBypass = false};
}

// lockdownSince and rulesPausedUntil are both filled, the latter with Date::distantFuture(), so
// the coders also meet a date far beyond those in the other samples.
inline FirewallSettings settings() {
    return FirewallSettings{.newAppMode = NewAppMode::ask,
                            .trustAppleSoftware = false,
                            .askFallback = RuleAction::block,
                            .killSwitch = KillSwitchMode::strict,
                            .killSwitchAllowsLAN = false,
                            .killSwitchAllowsCaptivePortal = false,
                            .lockdown = true,
                            .lockdownSince = Date{100.125},
                            .rulesPausedUntil = Date::distantFuture(),
                            .historyRetentionDays = 30,
                            .inferHostnames = false};
}

// The id stays plain ASCII while the name ends in an accented letter, given as its UTF-8 bytes C3
// A9 so that it does not depend on the encoding of the source text.
inline NetworkProfile profile() {
    return NetworkProfile{.id = "cafe",
                          .name = "Caf\xC3\xA9",
                          .inbound = InboundPolicy::blockAll,
                          .allowLocalNetwork = false,
                          .killSwitch = KillSwitchMode::vpnOnly,
                          .newAppMode = NewAppMode::block,
                          .dnsFiltering = false};
}

// Describes the same network as networkStatus(): the id fp1 here is the fingerprint there, and
// gateway, name and profile match.
inline KnownNetwork knownNetwork() {
    return KnownNetwork{.id = "fp1",
                        .name = "Office",
                        .isWiFi = true,
                        .gatewayIP = "192.168.1.1",
                        .profileID = "work",
                        .chosenByUser = true,
                        .firstSeen = Date{10},
                        .lastSeen = Date{20.5}};
}

// Uses the fingerprint, gateway, network name and profile of knownNetwork(); change them together
// to keep the two samples in step.
inline NetworkStatus networkStatus() {
    return NetworkStatus{.fingerprint = "fp1",
                         .interfaceName = "wlan0",
                         .isWiFi = true,
                         .gatewayIP = "192.168.1.1",
                         .networkName = "Office",
                         .profileID = "work",
                         .isNew = true};
}

// Starts from a default Policy and replaces members one by one, so a member not assigned here
// keeps its default. The ids home and work, used by the rule and the networks, name no entry in
// profiles, which holds only cafe; the round trip needs the ids as text and no matching profile.
inline Policy policy() {
    Policy p;
    p.schemaVersion = 2;
    p.settings = settings();
    // The second rule sets nothing but its remote, so a rule with defaults sits beside the full
    // one in the same array.
    p.rules = {rule(), FirewallRule{.remote = RemoteMatch::domain("example.com")}};
    // A fixed date replaces the one a new policy carries from the time it was made.
    p.modified = Date{1234.5};
    p.dns = dnsSettings();
    p.profiles = {profile()};
    p.networks = {knownNetwork()};
    p.newNetworkProfile = "home";
    p.profilesEnabled = false;
    return p;
}

// The id ads_trackers is also the category in dnsEvent().
inline DNSListInfo listInfo() {
    return DNSListInfo{
        .id = "ads_trackers", .version = 7, .entries = 1234, .installed = Date{99.5}};
}

// Nests a full listInfo(), so the coders go through a list of structures inside the status. The
// counts fit together, with 2 of 10 queries blocked.
inline DNSStatus dnsStatus() {
    return DNSStatus{.proxyRunning = true,
                     .filtering = true,
                     .upstream = {"1.1.1.1"},
                     .queriesToday = 10,
                     .blockedToday = 2,
                     .lists = {listInfo()}};
}

// All the text members are filled, and blocked is true to go with the reason and the category.
inline DNSEvent dnsEvent() {
    return DNSEvent{.time = Date{55.5},
                    .appName = "Browser",
                    .name = "ads.example",
                    .qtype = "AAAA",
                    .blocked = true,
                    .reason = "Blocked by your block list.",
                    .category = "ads_trackers"};
}

// Draws new random values for id and ruleID, so two calls never give equal records; the equality
// test copies one record for this reason.
inline ConnectionRecord connection() {
    return ConnectionRecord{.id = UUID::random(),
                            .appKey = "com.example.browser",
                            .appName = "Browser",
                            .appPath = "/usr/bin/browser",
                            .bundlePath = "/opt/browser",
                            .signer = SignerKind::unsigned_,
                            .teamID = "ABCDE12345",
                            .direction = FlowDirection::inbound,
                            .proto = FlowProtocol::udp,
                            .remoteAddress = "2001:db8::1",
                            .remoteHost = "example.com",
                            .hostIsInferred = true,
                            .remotePort = 443,
                            .localAddress = "192.168.1.2",
                            .localPort = 50000,
                            .scope = NetScope::internet,
                            .route = RouteKind::tunnel,
                            .verdict = Verdict::blocked,
                            .reason = "Blocked by a rule.",
                            .stage = "userRule",
                            .ruleID = UUID::random(),
                            .startedAt = Date{1.25},
                            .lastActivity = Date{2.5},
                            .closedAt = Date{3.75},
                            .bytesIn = 18446744073709551615ULL,
                            .bytesOut = 9223372036854775808ULL};
}

// evidence holds two sentences, so a change in their order would show as well as a lost one.
inline VPNStatus vpnStatus() {
    return VPNStatus{.state = VPNLinkState::otherVPN,
                     .interface = "wg0",
                     .tunnelAddress = "10.8.0.2",
                     .serviceName = "WireGuard",
                     .since = Date{7.5},
                     .protocolHint = "wireguard",
                     .serverHint = "de-1",
                     .evidence = {"A tunnel interface is up.", "Second."}};
}

// The five counts are all different, so a count read into the wrong member makes the decoded value
// unequal.
inline Counters counters() {
    return Counters{.allowedToday = 1,
                    .blockedToday = 2,
                    .promptsToday = 3,
                    .dnsQueriesToday = 4,
                    .dnsBlockedToday = 5,
                    .dayStart = Date{86400}};
}

// Contains a complete identity(), which tests a structure nested in another. The three flags are
// all true; nothing here requires them to make sense together.
inline AppProfile appProfile() {
    return AppProfile{.identity = identity(),
                      .firstSeen = Date{1},
                      .lastSeen = Date{2},
                      .connections = 3,
                      .blocked = 1,
                      .bytesIn = 18446744073709551615ULL,
                      .bytesOut = 5,
                      .needsReview = true,
                      .reviewed = true,
                      .identityChanged = true,
                      .previousSigner = "Identified developer"};
}

// Fills each member it names with a value of its own; the snapshot and delta tests place it in a
// list.
inline VelmoraComponent component() {
    return VelmoraComponent{.signingID = "net.velmoravpn.daemon",
                            .name = "VelmoraVPN daemon",
                            .lastSeen = Date{8},
                            .openFlows = 2};
}

// stage is carried as text, so a name like noSuchStage must come back unchanged and not be refused
// or replaced.
inline HistoryEvent historyEvent() {
    return HistoryEvent{.id = 42,
                        .time = Date{1700000000.125},
                        .appKey = "k",
                        .appName = "App",
                        .direction = FlowDirection::inbound,
                        .proto = FlowProtocol::other,
                        .remoteAddress = "10.0.0.1",
                        .remoteHost = "host",
                        .remotePort = 22,
                        .scope = NetScope::localNetwork,
                        .route = RouteKind::direct,
                        .verdict = Verdict::blocked,
                        .reason = "r",
                        .stage = "noSuchStage",
                        .bytesIn = 18446744073709551615ULL,
                        .bytesOut = 9223372036854775809ULL,
                        .duration = 12.5};
}

// bytesIn is again the largest unsigned 64-bit value, because totals go through the same number
// handling as single records. firstSeen and lastSeen differ, so exchanging them would be noticed.
inline AppTotal appTotal() {
    return AppTotal{.appKey = "k",
                    .appName = "App",
                    .connections = 5,
                    .destinations = 2,
                    .bytesIn = 18446744073709551615ULL,
                    .bytesOut = 1,
                    .blocked = 1,
                    .firstSeen = Date{1},
                    .lastSeen = Date{2}};
}

// destination holds the name and address the IP text. They differ here, so a mix-up of the two
// would show after decoding, as it would for the different byte counts 10 and 20.
inline DestinationTotal destinationTotal() {
    return DestinationTotal{.destination = "example.com",
                            .address = "93.184.216.34",
                            .direction = FlowDirection::inbound,
                            .connections = 4,
                            .blocked = 1,
                            .bytesIn = 10,
                            .bytesOut = 20,
                            .lastSeen = Date{3},
                            .scope = NetScope::internet};
}

}  // namespace velmora::samples
