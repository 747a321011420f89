#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filter/stores/DataDirectory.hpp"
#include "filter/engine/RuleValidation.hpp"
#include "model/ObservedState.hpp"
#include "model/Policy.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

// Reads the user's policy at start-up, recovering from a damaged file through the backup
// copy or the defaults, and writes every changed policy on its own queue, keeping the
// version before the latest write as "policy.backup.json".
//
// Saves coalesce: at most one policy waits to be written, the latest, so a burst of changes
// costs a few writes and holds one copy, however long the burst; a policy that a later save
// replaced before its turn is never encoded. Each save hands back a ticket; whenWritten()
// tells when the policy holding that change is on disk (flushed), and hands over the policy
// that was written, so that a command's reply can wait for it and carry it.
class PolicyStore {
  public:
    // A user-facing message for a rule that must not be kept, or nothing for a good one.
    using RuleValidator = std::function<std::optional<std::string>(const FirewallRule&)>;
    // The number of a save, in call order; 0 stands for "nothing to wait for".
    using Ticket = std::uint64_t;
    // Told the policy that was written (the one of the ticket or a later one); nothing when
    // no policy was ever written.
    using Written = std::function<void(const std::shared_ptr<const Policy>&)>;

    // `validator` is the rule validation of the engine unless a test passes its own.
    PolicyStore(const DataDirectory& directory, Dispatcher& dispatcher,
                RuleValidator validator = validate);
    ~PolicyStore();  // waits for the writes already asked for

    // Once, at start-up, on the caller's thread.
    std::pair<Policy, ProviderHealth> load();
    // Copies the policy now (the caller may change its own at once) and encodes and writes
    // it later on the store's queue; a later save replaces a policy that is still waiting,
    // so the last save called is the last written. Ticket 0 when nothing will be written.
    Ticket save(const Policy& policy);
    // Runs `done` once the save with `ticket`, or a later one, has been written (or its
    // write failed and was logged): at once on the calling thread when that is already so,
    // otherwise on the store's queue right after the write.
    void whenWritten(Ticket ticket, Written done);
    // Reads and checks one policy file of the data directory, by location: absent when it is
    // elsewhere or unreadable, not a regular file, too large, undecodable or
    // newer than schema 2; migrated to schema 2; rules that fail validation dropped.
    std::optional<Policy> decode(const std::string& path) const;
    // Blocks until every save asked for so far is on disk (shutdown and tests).
    void waitUntilWritten();
    // Blocks until the save with `ticket`, or a later one, has been written.
    void waitUntilWritten(Ticket ticket);

    const std::string& fileURL() const { return fileURL_; }
    const std::string& backupURL() const { return backupURL_; }

  private:
    std::optional<Policy> decodeBytes(const std::string& bytes) const;
    std::optional<Policy> decodeFile(const std::string& name) const;
    void writePending();                   // on queue_ only
    void write(const std::string& bytes);  // on queue_ only

    std::shared_ptr<const DirectoryHandle> directory_;
    std::string fileURL_;
    std::string backupURL_;
    Clock& clock_;
    RuleValidator validator_;
    std::shared_ptr<SerialQueue> queue_;

    std::mutex pendingLock_;  // guards the fields below; never held while writing
    std::shared_ptr<const Policy> pending_;
    Ticket pendingTicket_ = 0;
    Ticket lastTicket_ = 0;
    std::shared_ptr<const Policy> written_;
    Ticket writtenTicket_ = 0;
    bool writeScheduled_ = false;
    std::vector<std::pair<Ticket, Written>> waiters_;
};

}  // namespace velmora
