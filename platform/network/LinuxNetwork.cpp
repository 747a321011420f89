/*
 * Reads the machine's network state from the kernel over rtnetlink and presents it as entries of a
 * dynamic store. Each copyValue or copyKeyList call takes a new snapshot, which dumps the links,
 * then IPv4 addresses, routes and neighbours, joins them by interface index and writes them out
 * under store keys. The links have to come first, because the later dumps are attached only to
 * indexes already known. Apart from that, getifaddrs supplies a plain address list, and a monitor
 * thread listens to netlink's change groups and calls back.
 */
#include "platform/network/LinuxNetwork.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

namespace velmora {
namespace {

// One rtnetlink request and its replies.
class Netlink {
  public:
    Netlink() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        if (fd_ >= 0) {
            timeval tv{2, 0};  // a kernel reply never takes this long; guards against a hang
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        }
    }
    ~Netlink() {
        if (fd_ >= 0) ::close(fd_);
    }
    Netlink(const Netlink&) = delete;
    Netlink& operator=(const Netlink&) = delete;
    bool ok() const { return fd_ >= 0; }

    // Sends the request and collects every reply message until NLMSG_DONE (dump) or the one
    // answer (plain request). False on any error.
    bool request(nlmsghdr* req, std::vector<std::string>& replies) {
        // Each request gets a new number, the first one 1, so that messages belonging to an
        // earlier request can be told apart and skipped below.
        req->nlmsg_seq = ++seq_;
        // nl_pid stays 0, which addresses the kernel.
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_, req, req->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            return false;
        bool dump = req->nlmsg_flags & NLM_F_DUMP;
        std::vector<char> buf(1 << 16);
        for (;;) {
            ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            int len = static_cast<int>(n);
            // One datagram can carry many messages. NLMSG_OK checks that the next one fits into
            // the bytes left, and NLMSG_NEXT lowers len as it advances.
            for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, len);
                 h = NLMSG_NEXT(h, len)) {
                if (h->nlmsg_seq != seq_) continue;
                if (h->nlmsg_type == NLMSG_DONE) return true;
                if (h->nlmsg_type == NLMSG_ERROR) {
                    auto* err = static_cast<nlmsgerr*>(NLMSG_DATA(h));
                    // An error code of 0 is an acknowledgement. It may end a dump, but for a plain
                    // request it means that no answer came, so that case is false.
                    return err->error == 0 && dump;
                }
                // Copied together with its header, because the next recv overwrites the buffer and
                // the callers parse the header again.
                replies.emplace_back(reinterpret_cast<char*>(h), h->nlmsg_len);
                if (!dump) return true;
            }
        }
    }

    // Replies are appended to whatever the vector holds, so a caller that reuses it has to clear
    // it between dumps.
    bool dump(uint16_t type, unsigned char family, std::vector<std::string>& replies) {
        struct {
            nlmsghdr h;
            rtgenmsg g;
        } req{};
        req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
        req.h.nlmsg_type = type;
        req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        req.g.rtgen_family = family;
        return request(&req.h, replies);
    }

  private:
    int fd_;
    uint32_t seq_ = 0;
};

// The attributes of one message, by type.
std::map<int, std::string_view> attributes(const rtattr* first, int len) {
    // The views point into the message, which therefore has to outlive the map. The mask strips
    // the flag bits that share the type field, and when a type is repeated the first one stays.
    std::map<int, std::string_view> out;
    for (auto* a = first; RTA_OK(a, len); a = RTA_NEXT(a, len))
        out.emplace(a->rta_type & NLA_TYPE_MASK,
                    std::string_view(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
    return out;
}

std::string addressText(int family, std::string_view bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    // The length has to fit the family, since inet_ntop reads 4 or 16 bytes without knowing how
    // many there are. Anything else gives an empty text, which the callers treat as no address.
    if ((family == AF_INET && bytes.size() == 4) || (family == AF_INET6 && bytes.size() == 16))
        if (::inet_ntop(family, bytes.data(), text, sizeof text)) return text;
    return {};
}

// Copied by memcpy because the bytes come as a plain view with no promise of alignment. Fewer than
// 4 bytes give 0.
uint32_t u32(std::string_view bytes) {
    uint32_t v = 0;
    if (bytes.size() >= 4) std::memcpy(&v, bytes.data(), 4);
    return v;
}

// Ends at the first NUL or at the end of the attribute, so a missing terminator does not lead past
// the data.
std::string cString(std::string_view bytes) {
    return std::string(bytes.data(), strnlen(bytes.data(), bytes.size()));
}

// What the separate dumps say about one interface, gathered under its index. defaultRoute keeps
// the route with the lowest metric, and arp maps an IPv4 address to the bytes of its link-layer
// address.
struct Link {
    std::string name;
    unsigned short type = 0;
    std::string kind;
    std::string alias;
    std::vector<std::string> ipv4;
    std::optional<std::pair<uint32_t, std::string>> defaultRoute;  // (metric, gateway)
    nlohmann::ordered_json arp = nlohmann::ordered_json::object();
};

std::string subType(const Link& link, bool wireless) {
    if (!link.kind.empty()) return link.kind;
    // Has to come before the type, because Wi-Fi interfaces normally report ARPHRD_ETHER as well
    // and would be called Ethernet.
    if (wireless) return "Wi-Fi";
    switch (link.type) {
        case ARPHRD_ETHER:
            return "Ethernet";
        case ARPHRD_PPP:
            return "PPP";
        case ARPHRD_LOOPBACK:
            return "Loopback";
        case ARPHRD_NONE:
            return "Tunnel";
        default:
            return {};
    }
}

// The interface the kernel would send a packet to `address` through; no packet is sent.
std::optional<int> routeLookup(Netlink& nl, int family, const char* address) {
    struct {
        nlmsghdr h;
        rtmsg r;
        char attrs[64];
    } req{};
    unsigned char dst[16];
    if (::inet_pton(family, address, dst) != 1) return std::nullopt;
    size_t alen = family == AF_INET ? 4 : 16;
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    req.h.nlmsg_type = RTM_GETROUTE;
    req.h.nlmsg_flags = NLM_F_REQUEST;
    req.r.rtm_family = static_cast<unsigned char>(family);
    // The prefix length is in bits, 32 or 128, so the question is about exactly this one address.
    req.r.rtm_dst_len = static_cast<unsigned char>(alen * 8);
    auto* a =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) + NLMSG_ALIGN(req.h.nlmsg_len));
    a->rta_type = RTA_DST;
    a->rta_len = static_cast<unsigned short>(RTA_LENGTH(alen));
    std::memcpy(RTA_DATA(a), dst, alen);
    // The attribute sits right behind the route header and its length is added here. For IPv4 that
    // is 28 bytes of headers plus 8, so 36; for IPv6 it is 28 plus 20, so 48.
    req.h.nlmsg_len = NLMSG_ALIGN(req.h.nlmsg_len) + RTA_ALIGN(a->rta_len);
    std::vector<std::string> replies;
    if (!nl.request(&req.h, replies) || replies.empty()) return std::nullopt;
    auto* h = reinterpret_cast<const nlmsghdr*>(replies[0].data());
    if (h->nlmsg_type != RTM_NEWROUTE) return std::nullopt;
    auto* r = static_cast<const rtmsg*>(NLMSG_DATA(h));
    auto attrs = attributes(RTM_RTA(r), static_cast<int>(RTM_PAYLOAD(h)));
    // Routes that deliver nowhere outside, such as blackhole or local ones, and answers without an
    // outgoing interface count as no route.
    if (r->rtm_type != RTN_UNICAST || !attrs.count(RTA_OIF)) return std::nullopt;
    return static_cast<int>(u32(attrs[RTA_OIF]));
}

// Outside addresses for the route lookup (public resolvers; only the routing table is asked).
constexpr const char* kOutsideIPv4 = "1.1.1.1";
constexpr const char* kOutsideIPv6 = "2606:4700:4700::1111";

}  // namespace

LinuxDynamicStore::LinuxDynamicStore(std::string sysClassNet)
    : sysClassNet_(std::move(sysClassNet)) {}

std::optional<StoreEntries> LinuxDynamicStore::snapshot() const {
    Netlink nl;
    if (!nl.ok()) return std::nullopt;
    std::map<int, Link> links;

    std::vector<std::string> replies;
    if (!nl.dump(RTM_GETLINK, AF_UNSPEC, replies)) return std::nullopt;
    for (const auto& m : replies) {
        auto* h = reinterpret_cast<const nlmsghdr*>(m.data());
        if (h->nlmsg_type != RTM_NEWLINK) continue;
        auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
        auto attrs = attributes(IFLA_RTA(info), static_cast<int>(IFLA_PAYLOAD(h)));
        if (!attrs.count(IFLA_IFNAME)) continue;
        Link link;
        link.name = cString(attrs[IFLA_IFNAME]);
        link.type = info->ifi_type;
        if (attrs.count(IFLA_IFALIAS)) link.alias = cString(attrs[IFLA_IFALIAS]);
        // This attribute holds a list of attributes of its own, so it is parsed a second time to
        // reach the kind, such as "bridge". Ordinary hardware usually has none, and the kind then
        // stays empty.
        if (attrs.count(IFLA_LINKINFO)) {
            auto li = attrs[IFLA_LINKINFO];
            auto inner =
                attributes(reinterpret_cast<const rtattr*>(li.data()), static_cast<int>(li.size()));
            if (inner.count(IFLA_INFO_KIND)) link.kind = cString(inner[IFLA_INFO_KIND]);
        }
        links[info->ifi_index] = std::move(link);
    }

    replies.clear();
    if (!nl.dump(RTM_GETADDR, AF_INET, replies)) return std::nullopt;
    for (const auto& m : replies) {
        auto* h = reinterpret_cast<const nlmsghdr*>(m.data());
        if (h->nlmsg_type != RTM_NEWADDR) continue;
        auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
        auto attrs = attributes(IFA_RTA(ifa), static_cast<int>(IFA_PAYLOAD(h)));
        auto it = links.find(static_cast<int>(ifa->ifa_index));
        // On a point-to-point link IFA_ADDRESS is the other end and IFA_LOCAL this machine's own
        // address, so the local one is preferred when present.
        auto addr = attrs.count(IFA_LOCAL) ? attrs[IFA_LOCAL] : attrs[IFA_ADDRESS];
        std::string text = addressText(AF_INET, addr);
        // An interface that appeared after the link dump has no entry in the map, and its
        // addresses are left out.
        if (it != links.end() && !text.empty()) it->second.ipv4.push_back(text);
    }

    replies.clear();
    if (!nl.dump(RTM_GETROUTE, AF_INET, replies)) return std::nullopt;
    for (const auto& m : replies) {
        auto* h = reinterpret_cast<const nlmsghdr*>(m.data());
        if (h->nlmsg_type != RTM_NEWROUTE) continue;
        auto* r = static_cast<const rtmsg*>(NLMSG_DATA(h));
        auto attrs = attributes(RTM_RTA(r), static_cast<int>(RTM_PAYLOAD(h)));
        // The header's table field has only 8 bits and cannot hold numbers above 255, so the
        // attribute takes precedence.
        uint32_t table = attrs.count(RTA_TABLE) ? u32(attrs[RTA_TABLE]) : r->rtm_table;
        // A destination prefix of length 0 covers all addresses, which is what makes a route the
        // default one.
        if (r->rtm_dst_len != 0 || r->rtm_type != RTN_UNICAST || table != RT_TABLE_MAIN) continue;
        if (!attrs.count(RTA_OIF) || !attrs.count(RTA_GATEWAY)) continue;
        auto it = links.find(static_cast<int>(u32(attrs[RTA_OIF])));
        if (it == links.end()) continue;
        // A route without a priority attribute has metric 0, the most preferred.
        uint32_t metric = attrs.count(RTA_PRIORITY) ? u32(attrs[RTA_PRIORITY]) : 0;
        std::string gateway = addressText(AF_INET, attrs[RTA_GATEWAY]);
        if (gateway.empty()) continue;
        auto& best = it->second.defaultRoute;
        // With metrics 600 and then 100 the second replaces the first. Between equal metrics the
        // one listed first stays.
        if (!best || metric < best->first) best = std::make_pair(metric, gateway);
    }

    replies.clear();
    if (!nl.dump(RTM_GETNEIGH, AF_INET, replies)) return std::nullopt;
    for (const auto& m : replies) {
        auto* h = reinterpret_cast<const nlmsghdr*>(m.data());
        if (h->nlmsg_type != RTM_NEWNEIGH) continue;
        auto* nd = static_cast<const ndmsg*>(NLMSG_DATA(h));
        // The attributes begin after the aligned ndmsg, and their length is the message's without
        // both headers. The position is worked out by hand here, where the other dumps have a
        // macro for it.
        auto attrs = attributes(reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(nd) +
                                                                NLMSG_ALIGN(sizeof(ndmsg))),
                                static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg))));
        if (!attrs.count(NDA_DST) || !attrs.count(NDA_LLADDR)) continue;
        // In these states address resolution is unfinished or has failed, so there is no usable
        // link-layer address to report.
        if (nd->ndm_state & (NUD_INCOMPLETE | NUD_FAILED)) continue;
        auto it = links.find(nd->ndm_ifindex);
        std::string ip = addressText(AF_INET, attrs[NDA_DST]);
        if (it == links.end() || ip.empty()) continue;
        nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
        // Going through unsigned char keeps a byte such as 0xff at 255 instead of -1. The address
        // 02:00:00:00:00:ff becomes [2,0,0,0,0,255].
        for (unsigned char c : attrs[NDA_LLADDR]) bytes.push_back(c);
        it->second.arp[ip] = bytes;
    }

    StoreEntries entries;
    // The user's order: the interfaces with a default route by metric, then the others.
    std::vector<std::pair<uint32_t, int>> order;
    // Interfaces without a default route get the highest value and so sort last. The map is walked
    // by index and the sort is stable, so ties stay in index order. With index 1 having no route,
    // 2 a metric of 600 and 3 a metric of 100, the order is 3, 2, 1.
    for (const auto& [index, link] : links)
        order.emplace_back(link.defaultRoute ? link.defaultRoute->first : UINT32_MAX, index);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    nlohmann::json serviceOrder = nlohmann::json::array();
    for (const auto& [metric, index] : order) serviceOrder.push_back(links[index].name);
    entries.emplace_back("Setup:/Network/Global/IPv4",
                         nlohmann::json{{"ServiceOrder", serviceOrder}});

    for (auto [family, address, key] :
         {std::tuple{AF_INET, kOutsideIPv4, "State:/Network/Global/IPv4"},
          std::tuple{AF_INET6, kOutsideIPv6, "State:/Network/Global/IPv6"}}) {
        auto oif = routeLookup(nl, family, address);
        // Without a route for the family its Global key is left out altogether, so a reader finds
        // no value instead of an empty name.
        if (!oif || !links.count(*oif)) continue;
        const auto& name = links[*oif].name;
        entries.emplace_back(key,
                             nlohmann::json{{"PrimaryInterface", name}, {"PrimaryService", name}});
    }

    for (const auto& [index, link] : links) {
        struct stat st {};
        bool wireless = ::stat((sysClassNet_ + "/" + link.name + "/wireless").c_str(), &st) == 0 ||
                        ::stat((sysClassNet_ + "/" + link.name + "/phy80211").c_str(), &st) == 0;
        nlohmann::json setup = nlohmann::json::object();
        if (!link.alias.empty()) setup["UserDefinedName"] = link.alias;
        entries.emplace_back("Setup:/Network/Service/" + link.name, setup);
        nlohmann::json iface{{"DeviceName", link.name}};
        if (auto sub = subType(link, wireless); !sub.empty()) iface["SubType"] = sub;
        entries.emplace_back("Setup:/Network/Service/" + link.name + "/Interface", iface);
        // The entry exists for an interface with an IPv4 address or a default route; Router is
        // added only in the second case.
        if (!link.ipv4.empty() || link.defaultRoute) {
            nlohmann::json state{{"InterfaceName", link.name}, {"Addresses", link.ipv4}};
            if (link.defaultRoute) state["Router"] = link.defaultRoute->second;
            entries.emplace_back("State:/Network/Service/" + link.name + "/IPv4", state);
        }
        // The object is empty; the presence of the key is what marks the interface as wireless.
        if (wireless)
            entries.emplace_back("State:/Network/Interface/" + link.name + "/AirPort",
                                 nlohmann::json::object());
        if (!link.arp.empty())
            entries.emplace_back("State:/Network/Interface/" + link.name + "/ARP",
                                 nlohmann::json(link.arp));
    }
    return entries;
}

std::optional<StoreValue> LinuxDynamicStore::copyValue(std::string_view key) {
    // One value costs a complete snapshot, and two calls may see different states of the network.
    // A failed reading and an unknown key both give nothing.
    auto entries = snapshot();
    if (!entries) return std::nullopt;
    for (auto& [k, v] : *entries)
        if (k == key) return std::move(v);
    return std::nullopt;
}

std::optional<std::vector<std::string>> LinuxDynamicStore::copyKeyList(std::string_view pattern) {
    auto entries = snapshot();
    if (!entries) return std::nullopt;
    return matchingKeys(*entries, pattern);
}

std::optional<std::vector<InterfaceAddress>> LinuxInterfaceAddresses::list() {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (auto* ifa = all; ifa; ifa = ifa->ifa_next) {
        // getifaddrs also lists interfaces that have no address, with a null pointer here.
        if (!ifa->ifa_addr) continue;
        int family = ifa->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char host[1025];
        socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        // The numeric flag keeps this from asking a name server. For link-local IPv6 addresses the
        // text can carry the interface as a scope, as in "fe80::1%eth0".
        if (::getnameinfo(ifa->ifa_addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        out.push_back({ifa->ifa_name, host});
    }
    ::freeifaddrs(all);
    return out;
}

// The order matters: wake the thread, wait for it, and only then close the descriptors it polls.
// Closing them first could leave it polling a number that has been reused. The monitor must not be
// destroyed from within onChange, as the thread would then try to join itself.
LinuxPathMonitor::~LinuxPathMonitor() {
    if (wake_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
    if (wake_ >= 0) ::close(wake_);
}

void LinuxPathMonitor::start(std::function<void()> onChange) {
    // An existing socket means that start has been called before, and the new callback is ignored.
    if (socket_ >= 0) return;
    // Non-blocking, so that the draining loop ends with EAGAIN when the queue is empty; a blocking
    // recv would wait there and miss the wake-up.
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (socket_ < 0 || wake_ < 0) return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                      RTMGRP_IPV6_ROUTE | RTMGRP_NEIGH;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
    // onChange runs on this thread, not on the one that called start, so it has to be fit for
    // that. The thread uses the object's descriptors through this, which is why the destructor
    // waits for it.
    thread_ = std::thread([this, onChange = std::move(onChange)] {
        std::vector<char> buf(1 << 16);
        for (;;) {
            pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested before the socket, so on shutdown changes still queued are dropped without
            // another callback.
            if (fds[1].revents) return;
            // Drain the burst that one change brings, then wake the owner once. A lost event
            // (ENOBUFS) still means "something changed".
            bool any = false;
            while (::recv(socket_, buf.data(), buf.size(), 0) > 0 || errno == ENOBUFS) any = true;
            if (any) onChange();
        }
    });
}

NetworkServices linuxNetworkServices() {
    NetworkServices services;
    // The name passed in is ignored and each call makes its own store. The address list and the
    // monitor, by contrast, are single objects shared by all copies of the returned services.
    services.openStore = [](const std::string&) -> std::shared_ptr<DynamicStore> {
        return std::make_shared<LinuxDynamicStore>();
    };
    services.addresses = std::make_shared<LinuxInterfaceAddresses>();
    services.pathMonitor = std::make_shared<LinuxPathMonitor>();
    return services;
}

}  // namespace velmora
