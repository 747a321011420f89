#pragma once
// The platform's store of the two configurations that make the filtering service run its
// providers: the content filter and the DNS proxy. Each one is loaded, saved or removed as a
// whole; every call completes once, with an error or without. On Linux both live in one small
// file of the service, written through an authorised helper; tests drive a scriptable twin.

#include <functional>
#include <optional>
#include <string>

namespace velmora {

struct FilterProviderConfiguration {
    bool filterSockets = false;
    bool filterPackets = false;
    std::string filterDataProviderBundleIdentifier;
    std::string organization;
    friend bool operator==(const FilterProviderConfiguration&,
                           const FilterProviderConfiguration&) = default;
};

struct FilterConfiguration {
    std::optional<FilterProviderConfiguration> providerConfiguration;  // none: not installed
    std::string localizedDescription;
    bool enabled = false;
    friend bool operator==(const FilterConfiguration&, const FilterConfiguration&) = default;
};

struct DNSProxyProviderProtocol {
    std::string providerBundleIdentifier;
    friend bool operator==(const DNSProxyProviderProtocol&,
                           const DNSProxyProviderProtocol&) = default;
};

struct DNSProxyConfiguration {
    std::optional<DNSProxyProviderProtocol> providerProtocol;  // none: not installed
    std::string localizedDescription;
    bool enabled = false;
    friend bool operator==(const DNSProxyConfiguration&, const DNSProxyConfiguration&) = default;
};

struct ConfigurationError {
    // `configuration` is the domain of the store's own failures (permission denied among them).
    enum class Domain { configuration, other };
    Domain domain = Domain::other;
    int code = 0;
    std::string message;  // the platform's description, shown to the user as it comes
};

// The user did not allow the change (the authorisation was refused or dismissed).
inline constexpr int kConfigurationPermissionDenied = 5;

class NetworkConfigurations {
  public:
    using Done = std::function<void(std::optional<ConfigurationError>)>;
    using FilterLoaded =
        std::function<void(FilterConfiguration, std::optional<ConfigurationError>)>;
    using DNSProxyLoaded =
        std::function<void(DNSProxyConfiguration, std::optional<ConfigurationError>)>;

    virtual ~NetworkConfigurations() = default;

    virtual void loadFilter(FilterLoaded done) = 0;
    virtual void saveFilter(FilterConfiguration configuration, Done done) = 0;
    virtual void removeFilter(Done done) = 0;

    virtual void loadDNSProxy(DNSProxyLoaded done) = 0;
    virtual void saveDNSProxy(DNSProxyConfiguration configuration, Done done) = 0;
    virtual void removeDNSProxy(Done done) = 0;
};

}  // namespace velmora
