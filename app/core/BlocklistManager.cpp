/*
 * Runs a blocklist update as a chain of callbacks that share one Run. check applies the gates and
 * requests the manifest, manifestAnswered verifies it, and nextList and listDownloaded then
 * alternate until each list is handled and finish closes the run. A failed list is counted and
 * passed over, while a manifest problem stops the run through endEarly. updating_ is set from the
 * gate until the run closes, which keeps runs from overlapping. Callbacks hold a weak reference to
 * alive_ and do nothing once the manager is gone.
 */
#include "app/core/BlocklistManager.hpp"

#include <algorithm>

#include "app/core/BlocklistUnpacking.hpp"
#include "app/core/DNSCategory.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/WebAddress.hpp"
#include "platform/crypto/Crypto.hpp"

namespace velmora {

namespace blocklistTexts {
std::string failedStatus(int status) {
    return "Blocklist update failed (" + std::to_string(status) + ").";
}
std::string checksumMismatch(const std::string& listID) {
    return "The " + listDisplayName(listID) + " list didn't match its checksum and was skipped.";
}
std::string couldNotUnpack(const std::string& listID) {
    return "The " + listDisplayName(listID) + " list couldn't be unpacked and was skipped.";
}
}  // namespace blocklistTexts

// The state of one run that passed the gates.
struct BlocklistManager::Run {
    DNSManifest manifest;
    std::optional<std::string> etag;  // of the manifest answer
    std::size_t position = 0;         // the list being handled
    // Any count above zero makes finish hold back the ETag and leave the last error standing.
    int failures = 0;
    std::function<void()> done;
};

// Restoring the last check lets the freshness limit carry over between launches.
BlocklistManager::BlocklistManager(BlocklistManagerConfig config) : config_(std::move(config)) {
    if (auto stored = config_.preferences->doubleValue(prefkeys::dnsLastCheck)) {
        lastCheck_ = Date{*stored};
    }
}

BlocklistManager::~BlocklistManager() {
    if (timer_) timer_->cancel();
}

void BlocklistManager::start() {
    std::weak_ptr<bool> alive = alive_;
    timer_ = config_.mainQueue->timer(kCheckInterval, kCheckInterval, [this, alive] {
        if (alive.lock()) check(false);
    });
    config_.mainQueue->async([this, alive] {
        if (alive.lock()) check(false);
    });
}

void BlocklistManager::recordCheck() {
    const double now = config_.clock->now();
    lastCheck_ = Date{now};
    config_.preferences->set(prefkeys::dnsLastCheck, now);
    changed();
}

std::string BlocklistManager::noticesURL(const PreferenceStore& preferences,
                                         const PortalSettings& portal) {
    if (auto stored = preferences.stringValue(prefkeys::dnsNotices)) {
        if (auto address = parseWebAddress(*stored); address && !address->host.empty()) {
            return *stored;
        }
    }
    return portal.defaultNoticesURL();
}

// While this is false, check ignores the freshness limit and asks for the manifest without an
// ETag.
bool BlocklistManager::allListsInstalled() const {
    return config_.host->installedLists().size() == 3;
}

// `force` bypasses only the freshness gate, not the other three conditions. A call made during a
// run gets its `done` at once, not when that run ends.
void BlocklistManager::check(bool force, std::function<void()> done) {
    auto end = [&done] {
        if (done) done();
    };
    if (!config_.host->dnsFilteringWanted() || !config_.host->connected() || updating_) {
        return end();
    }
    // A last check in the future (the clock was set back) is stale, not fresh.
    const double sinceLastCheck =
        lastCheck_ ? config_.clock->now() - lastCheck_->secondsSince1970 : -1.0;
    // With all lists held, a check 19 hours ago (68400 s) stops here and one 21 hours ago (75600
    // s) goes on. The -1 for "never checked" also goes on.
    if (!force && sinceLastCheck >= 0 && sinceLastCheck < kFreshFor && allListsInstalled()) {
        return end();
    }
    updating_ = true;  // no suspension since the gate above
    changed();

    HttpRequest request;
    request.url = config_.portal.manifestURL();
    request.timeoutSeconds = kManifestTimeout;
    request.headers.emplace_back("User-Agent", config_.userAgent);
    // A 304 ends the run before any list is looked at, so the ETag is sent only when no list is
    // missing.
    if (allListsInstalled()) {
        if (auto etag = config_.preferences->stringValue(prefkeys::dnsETag)) {
            request.headers.emplace_back("If-None-Match", *etag);
        }
    }
    auto run = std::make_shared<Run>();
    run->done = std::move(done);
    std::weak_ptr<bool> alive = alive_;
    config_.http->get(request, [this, alive, run](std::optional<HttpResponse> answer) {
        if (alive.lock()) manifestAnswered(run, std::move(answer));
    });
}

void BlocklistManager::manifestAnswered(std::shared_ptr<Run> run,
                                        std::optional<HttpResponse> answer) {
    using namespace blocklistTexts;
    // Not recording the check leaves the freshness limit as it was, so the next timer tick can try
    // again.
    if (!answer) return endEarly(run, unreachable, false);
    // Nothing changed at the portal: this counts as a check, and an earlier error stays visible.
    if (answer->status == 304) return endEarly(run, std::nullopt, true, /*changeError=*/false);
    // Also counts as a check. The message appears only when no list is installed; otherwise the
    // error is cleared.
    if (answer->status == 503) {
        return endEarly(run,
                        config_.host->installedLists().empty() ? std::optional<std::string>(preparing)
                                                               : std::nullopt,
                        true);
    }
    if (answer->status == 404) return endEarly(run, notPublished, false);
    if (answer->status != 200) return endEarly(run, failedStatus(answer->status), false);

    // The token is ASCII; invalid UTF-8 could never verify, so the bytes are taken as they are.
    auto manifest = DNSManifest::verify(answer->body, config_.portal, Date{config_.clock->now()});
    if (!manifest) return endEarly(run, notVerified, false);
    // An equal version is accepted, because finish stores the version even when some lists failed
    // and a later run must be able to retry them.
    const std::int64_t stored = config_.preferences->intValue(prefkeys::dnsVersion).value_or(0);
    if (manifest->version < stored) return endEarly(run, older, false);
    if (manifest->noticesURL) config_.preferences->set(prefkeys::dnsNotices, *manifest->noticesURL);

    run->manifest = std::move(*manifest);
    run->etag = answer->header("ETag");
    run->failures = 0;
    run->position = 0;
    nextList(std::move(run));
}

// Skips lists that are up to date, then starts one download; its answer leads back here, so lists
// are handled one after another.
void BlocklistManager::nextList(std::shared_ptr<Run> run) {
    const auto installed = config_.host->installedLists();
    while (run->position < run->manifest.lists.size()) {
        const DNSManifest::List& list = run->manifest.lists[run->position];
        const auto storedDigest =
            config_.preferences->stringValue(dnsDigestKey(list.id));
        const bool held = std::any_of(installed.begin(), installed.end(),
                                      [&](const DNSListInfo& info) { return info.id == list.id; });
        // The stored digest alone is not enough: a list the service no longer reports is
        // downloaded again.
        if (!storedDigest || *storedDigest != list.sha256 || !held) break;
        ++run->position;  // up to date
    }
    if (run->position == run->manifest.lists.size()) return finish(std::move(run));

    const DNSManifest::List& list = run->manifest.lists[run->position];
    HttpRequest request;
    request.url = list.url;
    request.timeoutSeconds = kListTimeout;
    request.headers.emplace_back("User-Agent", config_.userAgent);
    std::weak_ptr<bool> alive = alive_;
    config_.http->get(request, [this, alive, run](std::optional<HttpResponse> answer) {
        if (alive.lock()) listDownloaded(run, std::move(answer));
    });
}

void BlocklistManager::listDownloaded(std::shared_ptr<Run> run,
                                      std::optional<HttpResponse> answer) {
    const DNSManifest::List list = run->manifest.lists[run->position];
    // Without an error text the failure is only counted and lastError_ stays as it is. The run
    // then moves to the next list.
    auto failed = [this, &run](std::optional<std::string> error) {
        if (error) setError(std::move(error));
        ++run->failures;
        ++run->position;
        nextList(std::move(run));
    };
    if (!answer || answer->status != 200) return failed(std::nullopt);
    // The manifest's digest covers the compressed bytes, so it is compared before anything is
    // unpacked.
    if (toHex(sha256(answer->body)) != list.sha256) {
        return failed(blocklistTexts::checksumMismatch(list.id));
    }
    auto text = decompressList(answer->body, kBlocklistSizeLimit);
    answer->body = std::string();  // the download is no longer needed
    if (!text) return failed(blocklistTexts::couldNotUnpack(list.id));

    std::weak_ptr<bool> alive = alive_;
    config_.link->installBlocklist(
        list.id, run->manifest.version, std::move(*text),
        [this, alive, run, id = list.id, sha = list.sha256](std::int64_t count) {
            if (!alive.lock()) return;
            // The digest is stored only after a positive count. Storing it earlier could make
            // nextList skip a list whose new content never went in.
            if (count > 0) {
                config_.preferences->set(dnsDigestKey(id), sha);
            } else {
                ++run->failures;
            }
            ++run->position;
            nextList(run);
        });
}

// Reached once the position has passed the last list, even if some failed.
void BlocklistManager::finish(std::shared_ptr<Run> run) {
    config_.preferences->set(prefkeys::dnsVersion, run->manifest.version);
    // Saving the ETag after a failure could bring a 304 next time, and the failed lists would not
    // be retried.
    if (run->failures == 0) {
        if (run->etag) config_.preferences->set(prefkeys::dnsETag, *run->etag);
        setError(std::nullopt);
    }
    recordCheck();
    std::weak_ptr<bool> alive = alive_;
    // updating_ stays set until the refresh ends, so no new run starts from the list state that
    // preceded it.
    config_.host->refresh([this, alive, run] {
        if (!alive.lock()) return;
        updating_ = false;
        changed();
        if (run->done) run->done();
    });
}

// With `changeError` set, an empty `error` clears the last one; without it, `error` is ignored.
void BlocklistManager::endEarly(std::shared_ptr<Run> run, std::optional<std::string> error,
                                bool record, bool changeError) {
    if (changeError) setError(std::move(error));
    if (record) recordCheck();
    // Cleared before `done` runs, so `done` may itself start another check.
    updating_ = false;
    changed();
    if (run->done) run->done();
}

void BlocklistManager::setError(std::optional<std::string> error) {
    // An unchanged error sends no notification.
    if (lastError_ == error) return;
    lastError_ = std::move(error);
    changed();
}

void BlocklistManager::changed() {
    if (onChange_) onChange_();
}

}  // namespace velmora
