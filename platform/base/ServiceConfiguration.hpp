#pragma once
// The filtering service's configuration file: whether its content filter and its DNS proxy are
// installed and switched on. The app changes it (through an authorised helper when the service
// is installed), the service follows it. The file is one JSON object of up to four known keys,
// each a boolean; anything else makes it invalid. Readable by every user, written atomically.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr const char* kServiceConfigurationFileName = "configurations.json";
// The installed service's place for it; a run with VELMORA_RUNTIME_DIR keeps it there instead.
inline constexpr const char* kInstalledServiceConfigurationDirectory = "/etc/velmoravpn";

inline constexpr const char* kContentFilterInstalledKey = "contentFilterInstalled";
inline constexpr const char* kContentFilterEnabledKey = "contentFilterEnabled";
inline constexpr const char* kDNSProxyInstalledKey = "dnsProxyInstalled";
inline constexpr const char* kDNSProxyEnabledKey = "dnsProxyEnabled";

struct ServiceConfiguration {
    bool contentFilterInstalled = false;
    bool contentFilterEnabled = false;
    bool dnsProxyInstalled = false;
    bool dnsProxyEnabled = false;

    bool contentFilterRuns() const { return contentFilterInstalled && contentFilterEnabled; }
    bool dnsProxyRuns() const { return dnsProxyInstalled && dnsProxyEnabled; }
    friend bool operator==(const ServiceConfiguration&, const ServiceConfiguration&) = default;
};

// Some of the four values: what a change sets, the rest staying as they are.
struct ServiceConfigurationChange {
    std::optional<bool> contentFilterInstalled;
    std::optional<bool> contentFilterEnabled;
    std::optional<bool> dnsProxyInstalled;
    std::optional<bool> dnsProxyEnabled;

    ServiceConfiguration appliedTo(ServiceConfiguration configuration) const;
};

// The strict reading: a JSON object whose keys are all known and whose values are booleans.
// None, with the reason, for anything else.
std::optional<ServiceConfigurationChange> parseServiceConfigurationChange(std::string_view text,
                                                                          std::string* why);
std::string encodeServiceConfiguration(const ServiceConfiguration& configuration);
// The change's values only, as the helper reads them.
std::string encodeServiceConfigurationChange(const ServiceConfigurationChange& change);

// The folder of the file: VELMORA_RUNTIME_DIR when set, else the installed place.
std::string serviceConfigurationDirectory();
std::string serviceConfigurationPath(const std::string& directory);

// Makes the folder (mode 0755: the file is for every user to read) unless it exists. The
// error text is empty on success.
std::string ensureServiceConfigurationDirectory(const std::string& directory);

struct ServiceConfigurationRead {
    enum class Outcome { missing, valid, invalid };
    Outcome outcome = Outcome::missing;
    ServiceConfiguration configuration;  // missing keys read as false
    std::string error;                   // for invalid
};
ServiceConfigurationRead readServiceConfiguration(const std::string& path);

// Writes the whole file atomically, mode 0644. The error text is empty on success.
std::string writeServiceConfiguration(const std::string& path,
                                      const ServiceConfiguration& configuration);
// Applies the change to the file as it is (a missing or invalid file counts as nothing
// installed) and writes the result as above.
std::string changeServiceConfiguration(const std::string& path,
                                       const ServiceConfigurationChange& change);

}  // namespace velmora
