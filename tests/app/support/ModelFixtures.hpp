#pragma once
// Recorded-looking service state for tests, screenshots and benchmarks of the app: snapshots
// with N apps and M connections, the deltas of a second of traffic, and single records, apps,
// DNS events and networks, all on a fixed clock so that runs repeat exactly.
//
//   auto snapshot = fixtures::snapshot({.apps = 1500, .connections = 3000});
//   auto delta = fixtures::trafficDelta(snapshot, 100);   // 100 records with more bytes

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Snapshot.hpp"

namespace velmora::testing::fixtures {

// The fixed moment every fixture is made at (2027-01-15 08:00:00 UTC).
inline constexpr Date kNow{1'800'000'000.0};

inline UUID uuidFor(std::uint64_t n, std::uint8_t kind = 0) {
    UUID id;
    id.bytes[0] = kind;
    for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    id.bytes[6] = 0x40 | (id.bytes[6] & 0x0f);  // version 4
    id.bytes[8] = 0x80 | (id.bytes[8] & 0x3f);  // variant
    return id;
}

inline std::string appKey(std::size_t n) { return "team:K8RW2TF417:net.example.app" + std::to_string(n); }

inline AppIdentity identity(std::size_t n) {
    AppIdentity id;
    id.key = appKey(n);
    id.displayName = "App " + std::to_string(n);
    id.signingID = "net.example.app" + std::to_string(n);
    id.teamID = "K8RW2TF417";
    id.path = "/usr/bin/app" + std::to_string(n);
    id.signer = SignerKind::developerID;
    return id;
}

inline AppProfile app(std::size_t n, Date lastSeen = kNow) {
    AppProfile profile;
    profile.identity = identity(n);
    profile.firstSeen = kNow - 86400.0;
    profile.lastSeen = lastSeen;
    profile.connections = 10;
    return profile;
}

struct RecordOptions {
    std::size_t app = 0;
    Verdict verdict = Verdict::allowed;
    FlowDirection direction = FlowDirection::outbound;
    std::optional<std::string> host = std::string("example.com");
    std::optional<std::string> address = std::string("203.0.113.5");
    std::optional<std::int64_t> port = 443;
    bool closed = false;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    Date lastActivity = kNow;
};

inline ConnectionRecord record(std::uint64_t n, const RecordOptions& o = {}) {
    ConnectionRecord r;
    r.id = uuidFor(n, 1);
    r.appKey = appKey(o.app);
    r.appName = "App " + std::to_string(o.app);
    r.appPath = "/usr/bin/app" + std::to_string(o.app);
    r.signer = SignerKind::developerID;
    r.direction = o.direction;
    r.proto = FlowProtocol::tcp;
    r.remoteAddress = o.address;
    r.remoteHost = o.host;
    r.remotePort = o.port;
    r.scope = NetScope::internet;
    r.route = RouteKind::direct;
    r.verdict = o.verdict;
    r.reason = o.verdict == Verdict::blocked ? "Blocked by your rule." : "Allowed by your rule.";
    r.stage = "rule";
    r.startedAt = o.lastActivity - 10.0;
    r.lastActivity = o.lastActivity;
    if (o.closed) r.closedAt = o.lastActivity;
    r.bytesIn = o.bytesIn;
    r.bytesOut = o.bytesOut;
    return r;
}

inline DNSEvent dnsEvent(std::uint64_t n, bool blocked = false) {
    DNSEvent e;
    e.id = uuidFor(n, 2);
    e.time = kNow + static_cast<double>(n) * 0.01;
    e.appName = "App 0";
    e.name = "host" + std::to_string(n) + ".example.com";
    e.qtype = "A";
    e.blocked = blocked;
    e.reason = blocked ? "On your block list." : "Allowed.";
    return e;
}

inline std::vector<DNSEvent> dnsEvents(std::uint64_t first, std::size_t count) {
    std::vector<DNSEvent> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(dnsEvent(first + i));
    return out;
}

inline NetworkStatus network(std::string fingerprint, bool isNew = false,
                             std::string profileID = "public") {
    NetworkStatus n;
    n.fingerprint = std::move(fingerprint);
    n.interfaceName = "eth0";
    n.gatewayIP = "192.168.1.1";
    n.networkName = "Wired network (router 192.168.1.1)";
    n.profileID = std::move(profileID);
    n.isNew = isNew;
    return n;
}

struct SnapshotOptions {
    std::size_t apps = 3;
    std::size_t connections = 6;
    std::size_t dnsEvents = 0;
};

// Connection i belongs to app i % apps, every fifth is blocked, every seventh closed; they
// grow older one second apiece.
inline FilterSnapshot snapshot(const SnapshotOptions& o = {}) {
    FilterSnapshot s;
    s.extensionVersion = "1.0 (1)";
    s.startedAt = kNow - 3600.0;
    s.policy = Policy::defaults();
    s.policy.modified = kNow - 60.0;
    s.counters = Counters::freshDay(kNow);
    s.counters.allowedToday = 120;
    s.counters.blockedToday = 7;
    for (std::size_t i = 0; i < o.apps; ++i) s.apps.push_back(app(i, kNow - static_cast<double>(i)));
    for (std::size_t i = 0; i < o.connections; ++i) {
        RecordOptions ro;
        ro.app = o.apps ? i % o.apps : 0;
        ro.verdict = i % 5 == 4 ? Verdict::blocked : Verdict::allowed;
        ro.closed = i % 7 == 6;
        ro.host = "host" + std::to_string(i % 50) + ".example.com";
        ro.bytesIn = 1000 * (i + 1);
        ro.bytesOut = 100 * (i + 1);
        ro.lastActivity = kNow - static_cast<double>(i);
        s.connections.push_back(record(i, ro));
    }
    s.network = network("gw:aa:bb:cc:dd:ee:01", false, "home");
    s.dns.proxyRunning = true;
    s.dnsEvents = dnsEvents(0, o.dnsEvents);
    return s;
}

// A second of traffic: the first `count` records of the snapshot with more bytes each.
inline LiveDelta trafficDelta(const FilterSnapshot& base, std::size_t count,
                              std::uint64_t moreIn = 500, std::uint64_t moreOut = 50) {
    LiveDelta d;
    d.counters = base.counters;
    d.vpn = base.vpn;
    const std::size_t n = std::min(count, base.connections.size());
    for (std::size_t i = 0; i < n; ++i) {
        ConnectionRecord r = base.connections[i];
        r.bytesIn += moreIn;
        r.bytesOut += moreOut;
        r.lastActivity = r.lastActivity + 1.0;
        d.updated.push_back(std::move(r));
    }
    return d;
}

// A delta that changes nothing beyond the always-present counters and VPN status.
inline LiveDelta quietDelta(const Counters& counters = Counters::freshDay(kNow),
                            const VPNStatus& vpn = {}) {
    LiveDelta d;
    d.counters = counters;
    d.vpn = vpn;
    return d;
}

}  // namespace velmora::testing::fixtures
