#pragma once
// The app model's state: the mirror of the filtering service, the installation state, the main
// window's navigation and selection, the toast, the throughput series and the hand-offs between
// screens. Plain data; AppModel owns one and tells its observers which field changed.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/AppSection.hpp"
#include "app/core/ExtensionStatus.hpp"
#include "app/core/Toast.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/DNS.hpp"
#include "model/NetworkProfile.hpp"
#include "model/ObservedState.hpp"
#include "model/Policy.hpp"
#include "model/UUID.hpp"

namespace velmora {

inline constexpr std::size_t kThroughputPoints = 300;
inline constexpr std::size_t kDNSEventLimit = 300;

// One per published field, in declared order; the hand-offs share one.
enum class ModelField {
    extStatus,
    connected,
    extensionVersion,
    health,
    policy,
    vpn,
    counters,
    connections,
    apps,
    components,
    network,
    dns,
    dnsEvents,
    dnsProxyEnabled,
    section,
    searchText,
    selectedConnection,
    selectedApp,
    toast,
    onboarded,
    velmoraAppURL,
    throughput,  // downSeries and upSeries, always together
    handoffs,
};

struct AppState {
    ExtensionStatus extStatus{};
    bool connected = false;
    std::optional<std::string> extensionVersion{};
    ProviderHealth health = ProviderHealth::running;
    Policy policy{};
    VPNStatus vpn{};
    Counters counters{};
    std::unordered_map<UUID, ConnectionRecord> connections{};
    std::unordered_map<std::string, AppProfile> apps{};  // by app key
    std::vector<VelmoraComponent> components{};
    NetworkStatus network{};
    DNSStatus dns{};
    std::vector<DNSEvent> dnsEvents{};  // oldest first
    bool dnsProxyEnabled = false;

    AppSection section = AppSection::overview;
    std::string searchText{};
    std::optional<UUID> selectedConnection{};
    std::optional<std::string> selectedApp{};
    std::optional<Toast> toast{};
    bool onboarded = false;
    // Where the VPN client's desktop entry was found.
    std::optional<std::string> velmoraAppURL{};
    std::vector<double> downSeries = std::vector<double>(kThroughputPoints, 0.0);
    std::vector<double> upSeries = std::vector<double>(kThroughputPoints, 0.0);

    // Requests that one screen leaves for another, kept until the receiving screen takes them,
    // so that a screen made in the same step as the request still sees it.
    bool searchFocusRequested = false;
    std::optional<std::string> newRuleForApp{};  // an app key

    // A fresh model's state at `now`: the default policy modified now, counters of today.
    static AppState initial(Date now);
};

}  // namespace velmora
