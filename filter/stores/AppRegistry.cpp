/*
 * Keeps app profiles in a map by identity key, beside an index from signing identifier to the
 * first key recorded for it. Construction fills both from disk, observe() updates them and sets
 * `dirty`, and flush() encodes the profiles on the caller's thread. Only the finished bytes go to
 * the serial queue, so its jobs never touch the maps. Without a usable directory the registry
 * works in memory alone.
 */
#include "filter/stores/AppRegistry.hpp"

#include <algorithm>
#include <vector>

#include "filter/stores/StoreFiles.hpp"
#include "model/Json.hpp"

namespace velmora {
namespace {
constexpr const char* kAppsFile = "apps.json";
}

AppRegistry::AppRegistry(const DataDirectory& directory, Dispatcher& dispatcher)
    : directory_(directory.usable() ? directory.handle : nullptr),
      fileURL_(directory.file(kAppsFile)),
      queue_(dispatcher.serialQueue("net.velmoravpn.firewall.apps")) {
    load(dispatcher.clock().now());
}

AppRegistry::~AppRegistry() {
    // Only waits: changes that flush() has not yet handed to the queue are not written here.
    waitUntilWritten();
}

void AppRegistry::waitUntilWritten() {
    // The queue is serial, so this empty job runs after every write queued before it.
    queue_->sync([] {});
}

void AppRegistry::load(double now) {
    if (!directory_) return;
    directory_->removeLeftoverTemporaries(kAppsFile);  // of a write cut short by a crash
    // A damaged file is kept aside for the user to look at; the next flush writes a new one.
    auto stored = readStoredJSON<std::vector<AppProfile>>(*directory_, kAppsFile,
                                                          kAppsFileLimit, "apps", now);
    if (!stored) return;
    for (auto& profile : *stored) {
        // Key and identity are copied first because the move below empties the profile.
        std::string key = profile.identity.key;
        AppIdentity identity = profile.identity;
        profiles[key] = std::move(profile);
        // flush() writes profiles in key order, so after a reload the smallest key with a given
        // signing identifier counts as its first.
        index(identity);
    }
}

void AppRegistry::index(const AppIdentity& identity) {
    if (!identity.signingID) return;
    // An app with neither a team nor Apple's signer is never indexed, so observe() cannot take it
    // as the earlier holder of an identifier.
    if (!identity.teamID && identity.signer != SignerKind::apple) return;
    signingIndex_.try_emplace(*identity.signingID, identity.key);  // the first one stays
}

AppRegistry::Observation AppRegistry::observe(const AppIdentity& identity, Date now) {
    if (auto it = profiles.find(identity.key); it != profiles.end()) {
        AppProfile& p = it->second;
        p.lastSeen = now;
        bool changedNow = false;
        // Without a team, the code hash is what shows a change under the same key. An app already
        // flagged is not reported again.
        if (!identity.teamID && identity.signer != SignerKind::apple &&
            identity.signer != SignerKind::kernel && p.identity.cdHash && identity.cdHash &&
            *p.identity.cdHash != *identity.cdHash && !p.identityChanged) {
            p.identityChanged = true;
            p.previousSigner = "Code hash " + p.identity.cdHash->substr(0, 12) + "\u2026";
            changedNow = true;
        }
        // Stored hash A, sighting B: the app is flagged and A is kept. If the flag is cleared
        // while A is still stored, the next sighting of B flags it again.
        std::optional<std::string> keptHash = p.identity.cdHash;
        p.identity = identity;
        // While flagged, the hash from before the change stays the reference.
        if (p.identityChanged) p.identity.cdHash = keptHash;
        dirty = true;
        return {p, false, changedNow};
    }

    AppProfile profile;
    profile.identity = identity;
    profile.firstSeen = now;
    profile.lastSeen = now;
    bool changedNow = false;
    if (identity.signingID) {
        auto earlier = signingIndex_.find(*identity.signingID);
        if (earlier != signingIndex_.end() && earlier->second != identity.key) {
            // The index can name a profile that trim() has dropped; then nothing is flagged.
            if (auto old = profiles.find(earlier->second); old != profiles.end()) {
                profile.identityChanged = true;
                profile.previousSigner = std::string(old->second.identity.trustLabel());
                changedNow = true;
            }
        }
    }
    profiles[identity.key] = profile;
    index(identity);
    dirty = true;
    trim();
    return {profile, true, changedNow};
}

std::optional<std::string> AppRegistry::relatedKey(const AppIdentity& identity) const {
    if (!identity.teamID) return identity.key;
    if (!identity.signingID) return std::nullopt;
    auto qualifies = [&](const AppProfile& p) {
        return p.identity.signingID == identity.signingID && p.identity.key != identity.key;
    };
    if (auto first = signingIndex_.find(*identity.signingID); first != signingIndex_.end()) {
        if (auto p = profiles.find(first->second); p != profiles.end() && qualifies(p->second)) {
            return p->first;
        }
    }
    for (const auto& [key, p] : profiles) {  // ordered by key
        if (qualifies(p)) return key;
    }
    return std::nullopt;
}

void AppRegistry::trim() {
    // Also keeps the unsigned subtraction below from wrapping. With 3001 profiles, one is dropped.
    if (profiles.size() <= capacity) return;
    std::vector<const AppProfile*> byAge;
    byAge.reserve(profiles.size());
    for (const auto& [key, p] : profiles) byAge.push_back(&p);
    // Profiles seen at the same time stay in key order, so the smaller key goes first.
    std::stable_sort(byAge.begin(), byAge.end(), [](const AppProfile* a, const AppProfile* b) {
        return a->lastSeen < b->lastSeen;
    });
    // Keys are copied out because erasing a profile invalidates its pointer in `byAge`.
    std::vector<std::string> drop;
    for (std::size_t i = 0; i < profiles.size() - capacity; ++i)
        drop.push_back(byAge[i]->identity.key);
    for (const auto& key : drop) profiles.erase(key);
}

void AppRegistry::flush() {
    if (!dirty) return;
    dirty = false;
    if (!directory_) return;
    std::vector<AppProfile> all;
    all.reserve(profiles.size());
    for (const auto& [key, p] : profiles) all.push_back(p);
    auto bytes = json::tryEncode(all);
    if (!bytes) return;  // cannot happen with finite dates; the previous file stays
    // The job shares ownership of the directory handle, and queue order makes the newest bytes
    // land last.
    queue_->async([directory = directory_, bytes = std::move(*bytes)] {
        (void)directory->writeAtomically(kAppsFile, bytes);  // a failure keeps the previous file
    });
}

}  // namespace velmora
