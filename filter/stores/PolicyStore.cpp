#include "filter/stores/PolicyStore.hpp"

#include <utility>

#include "filter/stores/StoreFiles.hpp"
#include "model/Json.hpp"
#include "platform/base/Files.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {
namespace {
constexpr std::int64_t kCurrentSchema = 2;
constexpr const char* kPolicyFile = "policy.json";
constexpr const char* kBackupFile = "policy.backup.json";
}  // namespace

PolicyStore::PolicyStore(const DataDirectory& directory, Dispatcher& dispatcher,
                         RuleValidator validator)
    : directory_(directory.usable() ? directory.handle : nullptr),
      fileURL_(directory.file(kPolicyFile)),
      backupURL_(directory.file(kBackupFile)),
      clock_(dispatcher.clock()),
      validator_(std::move(validator)),
      queue_(dispatcher.serialQueue("net.velmoravpn.firewall.policy")) {}

PolicyStore::~PolicyStore() {
    waitUntilWritten();
}

void PolicyStore::waitUntilWritten() {
    queue_->sync([] {});
}

void PolicyStore::waitUntilWritten(Ticket ticket) {
    {
        std::lock_guard guard(pendingLock_);
        if (ticket <= writtenTicket_) return;
    }
    // The write that takes this ticket is queued already: it runs before this empty job.
    queue_->sync([] {});
}

std::optional<Policy> PolicyStore::decodeBytes(const std::string& bytes) const {
    auto policy = json::tryDecode<Policy>(bytes);
    if (!policy || policy->schemaVersion > kCurrentSchema) return std::nullopt;
    if (policy->schemaVersion < kCurrentSchema) policy->schemaVersion = kCurrentSchema;
    if (validator_) {
        std::erase_if(policy->rules,
                      [&](const FirewallRule& rule) { return validator_(rule).has_value(); });
    }
    return policy;
}

std::optional<Policy> PolicyStore::decodeFile(const std::string& name) const {
    if (!directory_) return std::nullopt;
    auto bytes = directory_->read(name, kPolicyFileLimit);
    if (!bytes) return std::nullopt;
    return decodeBytes(*bytes);
}

std::optional<Policy> PolicyStore::decode(const std::string& path) const {
    if (path.empty()) return std::nullopt;
    if (!directory_) return std::nullopt;
    // Only files of the data directory are read, through its handle.
    const std::string prefix = directory_->path() + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.find('/', prefix.size()) != std::string::npos) {
        return std::nullopt;
    }
    return decodeFile(path.substr(prefix.size()));
}

std::pair<Policy, ProviderHealth> PolicyStore::load() {
    if (!directory_) {
        // Nowhere to keep a policy (the data directory was refused): the defaults, and a
        // health that tells the app the policy was not read.
        return {Policy::defaults(), ProviderHealth::recoveredToDefaults};
    }
    // Nothing writes yet: temporary files of writes cut short by a crash can go.
    directory_->removeLeftoverTemporaries(kPolicyFile);
    directory_->removeLeftoverTemporaries(kBackupFile);
    if (auto policy = decodeFile(kPolicyFile)) return {*policy, ProviderHealth::running};

    const bool mainWasDamaged = directory_->exists(kPolicyFile);
    if (mainWasDamaged) {
        extensionLogger().error("policy.json unreadable; trying backup");
        // A failure leaves the file where it was.
        (void)directory_->move(kPolicyFile, setAsideName("policy", ".json", clock_.now()));
    }

    if (auto backup = decodeFile(kBackupFile)) {
        save(*backup);
        return {*backup, ProviderHealth::recoveredFromBackup};
    }

    const bool backupExists = directory_->exists(kBackupFile);
    Policy defaults = Policy::defaults();
    save(defaults);
    // A policy that was there but is lost is never reported as a normal start; only a
    // first start, with nothing stored, is `running`.
    bool lost = backupExists || mainWasDamaged;
    return {defaults, lost ? ProviderHealth::recoveredToDefaults : ProviderHealth::running};
}

PolicyStore::Ticket PolicyStore::save(const Policy& policy) {
    if (!directory_) return 0;
    auto copy = std::make_shared<const Policy>(policy);
    std::shared_ptr<const Policy> replaced;  // freed after the lock
    std::lock_guard guard(pendingLock_);
    replaced = std::exchange(pending_, std::move(copy));  // a policy still waiting is replaced
    pendingTicket_ = ++lastTicket_;
    if (!writeScheduled_) {
        writeScheduled_ = true;
        queue_->async([this] { writePending(); });
    }
    return pendingTicket_;
}

void PolicyStore::whenWritten(Ticket ticket, Written done) {
    std::shared_ptr<const Policy> written;
    {
        std::lock_guard guard(pendingLock_);
        if (ticket > writtenTicket_) {
            waiters_.emplace_back(ticket, std::move(done));
            return;
        }
        written = written_;
    }
    done(written);
}

void PolicyStore::writePending() {
    std::shared_ptr<const Policy> policy;
    Ticket ticket;
    {
        std::lock_guard guard(pendingLock_);
        writeScheduled_ = false;  // saves from now on wait for the next write
        if (!pending_) return;
        policy = std::move(pending_);
        ticket = pendingTicket_;
    }
    // A policy that cannot be encoded (or encodes to nothing) is not written, silently.
    if (auto bytes = json::tryEncode(*policy); bytes && !bytes->empty()) write(*bytes);
    std::vector<Written> ready;
    {
        std::lock_guard guard(pendingLock_);
        written_ = policy;
        writtenTicket_ = ticket;
        std::erase_if(waiters_, [&](auto& waiter) {
            if (waiter.first > ticket) return false;
            ready.push_back(std::move(waiter.second));
            return true;
        });
    }
    for (auto& done : ready) done(policy);
}

void PolicyStore::write(const std::string& bytes) {
    // The backup takes the current file only when that file decodes, so a damaged
    // "policy.json" never replaces a good backup.
    if (auto current = directory_->read(kPolicyFile, kPolicyFileLimit);
        current && decodeBytes(*current)) {
        (void)directory_->writeAtomically(kBackupFile, *current);
    }
    if (auto written = directory_->writeAtomically(kPolicyFile, bytes); !written) {
        extensionLogger().error("policy save failed: %{public}s", written.error);
    }
}

}  // namespace velmora
