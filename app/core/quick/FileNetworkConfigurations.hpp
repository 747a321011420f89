#pragma once
// The network configurations on Linux: the service's configuration file (content filter and
// DNS proxy, each installed or not, enabled or not; see platform/base/ServiceConfiguration.hpp).
// Loading reads the file, which every user may read. A change is written by the authorised
// helper, run through pkexec, for the installed service: a refused or dismissed authorisation
// is the permission-denied case (code 5). A development run keeps the file in its runtime
// directory and writes it directly. Changes are written one at a time, in order.

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>

#include "app/core/NetworkConfigurations.hpp"
#include "platform/base/ServiceConfiguration.hpp"

namespace velmora {

struct ConfigurationFileOptions {
    std::string directory;      // the file's folder
    QStringList helperCommand;  // program and arguments; empty: write the file directly
};

// VELMORA_RUNTIME_DIR set: that folder, written directly; else the installed file through
// pkexec and the installed helper.
ConfigurationFileOptions linuxConfigurationFileOptions();

class FileNetworkConfigurations final : public QObject, public NetworkConfigurations {
    Q_OBJECT
  public:
    explicit FileNetworkConfigurations(ConfigurationFileOptions options, QObject* parent = nullptr);

    void loadFilter(FilterLoaded done) override;
    void saveFilter(FilterConfiguration configuration, Done done) override;
    void removeFilter(Done done) override;
    void loadDNSProxy(DNSProxyLoaded done) override;
    void saveDNSProxy(DNSProxyConfiguration configuration, Done done) override;
    void removeDNSProxy(Done done) override;

  private:
    struct Change {
        ServiceConfigurationChange change;
        Done done;
    };
    std::optional<ConfigurationError> read(ServiceConfiguration& configuration) const;
    void write(ServiceConfigurationChange change, Done done);
    void writeNext();
    void writeDirectly(const Change& change);
    void writeThroughHelper(const Change& change);
    void finished(std::optional<ConfigurationError> error);

    ConfigurationFileOptions options_;
    std::deque<Change> changes_;  // the first one is being written
};

}  // namespace velmora
