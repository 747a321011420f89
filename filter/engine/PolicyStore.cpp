#include "filter/engine/PolicyStore.hpp"

#include <cmath>

#include "model/Json.hpp"
#include "platform/Files.hpp"
#include "platform/Logger.hpp"

namespace velmora {
namespace {
constexpr std::int64_t kCurrentSchema = 2;
}

PolicyStore::PolicyStore(const DataDirectory& directory, Dispatcher& dispatcher,
                         RuleValidator validator)
    : directory_(directory.usable() ? directory.path : std::string()),
      fileURL_(directory.file("policy.json")),
      backupURL_(directory.file("policy.backup.json")),
      clock_(dispatcher.clock()),
      validator_(std::move(validator)),
      queue_(dispatcher.serialQueue("net.velmoravpn.firewall.policy")) {}

PolicyStore::~PolicyStore() {
    waitUntilWritten();
}

void PolicyStore::waitUntilWritten() {
    queue_->sync([] {});
}

std::optional<Policy> PolicyStore::decode(const std::string& path) const {
    if (path.empty()) return std::nullopt;
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    auto policy = json::tryDecode<Policy>(*bytes);
    if (!policy || policy->schemaVersion > kCurrentSchema) return std::nullopt;
    if (policy->schemaVersion < kCurrentSchema) policy->schemaVersion = kCurrentSchema;
    if (validator_) {
        std::erase_if(policy->rules,
                      [&](const FirewallRule& rule) { return validator_(rule).has_value(); });
    }
    return policy;
}

std::pair<Policy, ProviderHealth> PolicyStore::load() {
    if (directory_.empty()) {
        // Nowhere to keep a policy (the data directory was refused): the defaults, and a
        // health that tells the app the policy was not read.
        return {Policy::defaults(), ProviderHealth::recoveredToDefaults};
    }
    // Nothing writes yet: temporary files of writes cut short by a crash can go.
    removeLeftoverTemporaries(fileURL_);
    removeLeftoverTemporaries(backupURL_);
    if (auto policy = decode(fileURL_)) return {*policy, ProviderHealth::running};

    const bool mainWasDamaged = pathExists(fileURL_);
    if (mainWasDamaged) {
        extensionLogger().error("policy.json unreadable; trying backup");
        auto seconds = static_cast<long long>(std::floor(clock_.now()));
        std::string aside =
            joinPath(directory_, "policy.corrupt-" + std::to_string(seconds) + ".json");
        (void)moveFile(fileURL_, aside);  // a failure leaves the file where it was
    }

    if (auto backup = decode(backupURL_)) {
        save(*backup);
        return {*backup, ProviderHealth::recoveredFromBackup};
    }

    const bool backupExists = pathExists(backupURL_);
    Policy defaults = Policy::defaults();
    save(defaults);
    // A policy that was there but is lost is never reported as a normal start; only a
    // first start, with nothing stored, is `running`.
    bool lost = backupExists || mainWasDamaged;
    return {defaults, lost ? ProviderHealth::recoveredToDefaults : ProviderHealth::running};
}

void PolicyStore::save(const Policy& policy) {
    if (directory_.empty()) return;
    auto bytes = json::tryEncode(policy);
    if (!bytes || bytes->empty()) return;
    queue_->async([this, bytes = std::move(*bytes)] { write(bytes); });
}

void PolicyStore::write(const std::string& bytes) {
    // The backup takes the current file only when that file decodes, so a damaged
    // "policy.json" never replaces a good backup.
    if (pathExists(fileURL_) && decode(fileURL_)) (void)copyFile(fileURL_, backupURL_);
    if (auto written = writeFileAtomically(fileURL_, bytes); !written) {
        extensionLogger().error("policy save failed: %{public}s", written.error);
    }
}

}  // namespace velmora
