// The maintenance tick, every 30 seconds: the day's counters, expired rules, an ended pause
// and expired allow-list entries, unused DNS servers, the ageing and the cap of the live
// records, the VPN evaluation, the registry's file and the history prune.

#include <algorithm>
#include <vector>

#include "filter/core/FirewallCore.hpp"

namespace velmora {

namespace {

// Time-driven changes to the policy and the live set are applied in one pass under the core lock.
// Expiries come first and share a single policy save; ageing then runs before the cap, so the cap
// evicts only from what ageing left. Records dropped from the live set are listed in removedIDs.
// The history prune waits until the lock is released.
constexpr double kUpstreamWindow = 600.0;
constexpr double kClosedRecordLifetime = 300.0;
// This is longer than the 60-second prompt deadline, so a time-out that runs on time still finds
// its pending record.
constexpr double kPendingRecordLifetime = 90.0;
constexpr std::size_t kLiveRecordCap = 3000;
constexpr double kPruneInterval = 3600.0;

}  // namespace

void FirewallCore::tick() {
    const Date moment = now();
    std::int64_t retentionDays = 0;
    {
        std::lock_guard hold(lock);
        rollCountersIfNewDay(moment);

        // The end is inclusive: a date equal to this moment has expired. An entry without a date
        // doesn't expire.
        const auto expired = [&](const std::optional<Date>& end) { return end && *end <= moment; };
        bool changed = std::erase_if(policy.rules, [&](const FirewallRule& rule) {
                           return expired(rule.expires);
                       }) > 0;
        if (expired(policy.settings.rulesPausedUntil)) {
            policy.settings.rulesPausedUntil = std::nullopt;
            changed = true;
        }
        if (std::erase_if(policy.dns.allowList,
                          [&](const DomainEntry& entry) { return expired(entry.expires); }) > 0) {
            dnsDirty = true;
            changed = true;
        }
        std::erase_if(upstreams, [&](const auto& entry) {
            // A server last used exactly 600 seconds ago is dropped; one used 599 seconds ago
            // stays.
            return !(moment - entry.second < kUpstreamWindow);
        });
        if (changed) {
            policy.modified = moment;
            // The new generation makes effective() rebuild its prepared rules; without it, expired
            // rules would go on deciding.
            policyChanged();
            policyStore->save(policy);
            policyDirty = true;
        }

        for (auto it = live.begin(); it != live.end();) {
            const ConnectionRecord& record = it->second;
            // An open record that isn't pending doesn't age, however old. A pending one leaves
            // without a history row, but its flow stays in the prompt and can still be resumed.
            const bool aged = record.closedAt
                                  ? moment - *record.closedAt > kClosedRecordLifetime
                                  : record.verdict == Verdict::pending &&
                                        moment - record.startedAt > kPendingRecordLifetime;
            if (aged) {
                removedIDs.push_back(it->first);
                it = live.erase(it);
            } else {
                ++it;
            }
        }

        if (live.size() > kLiveRecordCap) {
            std::vector<ConnectionRecord*> byAge;
            byAge.reserve(live.size());
            for (auto& [id, record] : live) byAge.push_back(&record);
            const std::size_t excess = live.size() - kLiveRecordCap;
            // Only the front part needs sorting: with 3010 records the excess is 10, and the ten
            // least recently active come first.
            std::partial_sort(byAge.begin(), byAge.begin() + static_cast<std::ptrdiff_t>(excess),
                              byAge.end(),
                              [](const ConnectionRecord* a, const ConnectionRecord* b) {
                                  return a->lastActivity < b->lastActivity;
                              });
            std::vector<UUID> evicted;
            evicted.reserve(excess);
            for (std::size_t i = 0; i < excess; ++i) {
                closeRecord(*byAge[i], moment);  // written once, if it was still open
                evicted.push_back(byAge[i]->id);
            }
            // The IDs were copied out because byAge points into the map, and erasing a record ends
            // the life of what its pointer refers to.
            for (const auto& id : evicted) {
                live.erase(id);
                removedIDs.push_back(id);
            }
        }

        evaluateVPN();
        registry->flush();
        retentionDays = policy.settings.historyRetentionDays;
    }
    // The retention was copied under the lock, so the prune doesn't hold up new flows.
    if (moment - lastPrune > kPruneInterval) {
        lastPrune = moment;
        events->prune(retentionDays);
    }
}

}  // namespace velmora
