#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "filter/engine/DataDirectory.hpp"
#include "filter/engine/RuleValidation.hpp"
#include "model/ObservedState.hpp"
#include "model/Policy.hpp"
#include "platform/Dispatch.hpp"

namespace velmora {

// Reads the user's policy at start-up, recovering from a damaged file through the backup
// copy or the defaults, and writes every changed policy on its own queue, keeping the
// version before the latest save as "policy.backup.json".
class PolicyStore {
  public:
    // A user-facing message for a rule that must not be kept, or nothing for a good one.
    using RuleValidator = std::function<std::optional<std::string>(const FirewallRule&)>;

    // `validator` is the rule validation of the engine unless a test passes its own.
    PolicyStore(const DataDirectory& directory, Dispatcher& dispatcher,
                RuleValidator validator = validate);
    ~PolicyStore();  // waits for the writes already asked for

    // Once, at start-up, on the caller's thread.
    std::pair<Policy, ProviderHealth> load();
    // Encodes now, writes later on the store's queue, in call order.
    void save(const Policy& policy);
    // Reads and checks one policy file: absent when unreadable, undecodable or newer than
    // schema 2; migrated to schema 2; rules that fail validation dropped.
    std::optional<Policy> decode(const std::string& path) const;
    // Blocks until every save asked for so far is on disk (shutdown and tests).
    void waitUntilWritten();

    const std::string& fileURL() const { return fileURL_; }
    const std::string& backupURL() const { return backupURL_; }

  private:
    void write(const std::string& bytes);  // on queue_ only

    std::string directory_;
    std::string fileURL_;
    std::string backupURL_;
    Clock& clock_;
    RuleValidator validator_;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace velmora
