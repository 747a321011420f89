#include "filter/engine/DNSBypass.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "filter/engine/EngineTypes.hpp"
#include "filter/engine/FlowNames.hpp"
#include "filter/engine/HostNames.hpp"
#include "filter/engine/IPAddress.hpp"

namespace velmora {

const std::array<std::string_view, 15> kDNSOverHTTPSHosts{
    "cloudflare-dns.com",  // Cloudflare
    "mozilla.cloudflare-dns.com",
    "one.one.one.one",
    "dns.google",  // Google
    "dns.google.com",
    "dns.quad9.net",  // Quad9
    "dns9.quad9.net",
    "doh.opendns.com",  // OpenDNS
    "dns.opendns.com",
    "dns.adguard.com",  // AdGuard
    "dns.adguard-dns.com",
    "dns.nextdns.io",  // NextDNS
    "firefox.dns.nextdns.io",
    "doh.cleanbrowsing.org",  // CleanBrowsing
    "doh.mullvad.net",        // Mullvad
};

const std::array<std::string_view, 16> kPublicResolverAddresses{
    "1.1.1.1",
    "1.0.0.1",
    "8.8.8.8",
    "8.8.4.4",
    "9.9.9.9",
    "149.112.112.112",
    "208.67.222.222",
    "208.67.220.220",
    "94.140.14.14",
    "94.140.15.15",
    "2606:4700:4700::1111",
    "2606:4700:4700::1001",
    "2001:4860:4860::8888",
    "2001:4860:4860::8844",
    "2620:fe::fe",
    "2620:fe::9",
};

namespace {

constexpr std::size_t kTail = sizeof(std::uint64_t);


// One byte that mixes all of a word's bytes: equal words give equal bytes.
std::uint8_t folded(std::uint64_t word) {
    word ^= word >> 32;
    word ^= word >> 16;
    word ^= word >> 8;
    return static_cast<std::uint8_t>(word);
}

std::uint64_t addressWord(const IPAddress& address) {
    const auto halves = address.words();
    return halves[0] ^ (halves[1] * 0x9e3779b97f4a7c15ULL) ^ (address.isV4() ? 0 : 1);
}

// A set of bytes: a flow whose byte is not in it can match no entry, so most flows pass both
// tables after one bit test instead of a comparison with every entry.
class ByteSet {
  public:
    void insert(std::uint8_t b) { bits_[b >> 6] |= std::uint64_t{1} << (b & 63); }
    bool contains(std::uint8_t b) const { return (bits_[b >> 6] >> (b & 63)) & 1; }

  private:
    std::uint64_t bits_[4] = {0, 0, 0, 0};
};

// The tables in the form they are compared in, made once.
struct Tables {
    std::vector<std::string> hosts;  // normalised, empty entries left out
    // The last eight bytes of each host (0 for a shorter one): a host that matches an entry
    // ends with the same bytes, so one comparison of whole numbers rules out most entries.
    std::vector<std::uint64_t> hostTails;
    ByteSet hostTailBytes;      // folded tails of the hosts of eight bytes or more
    bool hasShortHost = false;  // a host shorter than eight bytes is always compared
    std::vector<IPAddress> addresses;
    ByteSet addressBytes;  // folded addresses
    Tables() {
        for (auto h : kDNSOverHTTPSHosts) {
            if (auto n = normalizeHost(h); !n.empty()) {
                hostTails.push_back(tailOf(n));
                if (n.size() >= kTail) {
                    hostTailBytes.insert(folded(hostTails.back()));
                } else {
                    hasShortHost = true;
                }
                hosts.push_back(std::move(n));
            }
        }
        for (auto a : kPublicResolverAddresses) {
            if (auto parsed = IPAddress::parse(a)) {
                addresses.push_back(*parsed);
                addressBytes.insert(folded(addressWord(*parsed)));
            }
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

std::optional<std::string> dnsBypassReason(const FlowFacts& facts) {
    return dnsBypassReason(FlowNames(facts));
}

std::optional<std::string> dnsBypassReason(const FlowNames& names) {
    const FlowFacts& facts = names.facts();
    if (facts.remotePort) {
        if (*facts.remotePort == 53) {
            return "DNS filtering is on, so apps can't send DNS straight to an outside server. "
                   "They use the filtered system DNS instead.";
        }
        if (*facts.remotePort == 853) {
            return "DNS filtering is on, so private encrypted DNS (DNS over TLS/QUIC, port 853) "
                   "is blocked. The app falls back to the filtered system DNS.";
        }
        if (*facts.remotePort != 443) return std::nullopt;
    }
    const Tables& t = tables();
    const auto& host = names.normalizedHost();
    if (host && (t.hasShortHost ||
                 (host->size() >= kTail && t.hostTailBytes.contains(folded(tailOf(*host)))))) {
        const std::uint64_t hostTail = tailOf(*host);
        for (std::size_t i = 0; i < t.hosts.size(); ++i) {
            const std::string& entry = t.hosts[i];
            // The length and the last bytes rule out most entries without a comparison.
            if (host->size() < entry.size()) continue;
            if (entry.size() >= kTail ? t.hostTails[i] != hostTail : host->back() != entry.back())
                continue;
            if (normalizedHostMatchesDomain(*host, entry)) {
                return "DNS filtering is on, so DNS over HTTPS to " + *facts.remoteHost +
                       " is blocked. The app falls back to the filtered system DNS.";
            }
        }
    }
    const auto& address = names.parsedAddress();
    if (address && t.addressBytes.contains(folded(addressWord(*address)))) {
        for (const auto& entry : t.addresses) {
            if (entry == *address) {
                return "DNS filtering is on, so DNS over HTTPS to the public resolver " +
                       *facts.remoteAddress + " is blocked.";
            }
        }
    }
    return std::nullopt;
}

}  // namespace velmora
