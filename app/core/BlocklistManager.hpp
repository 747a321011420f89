#pragma once
// Keeps the service's DNS blocklists up to date from the maker's signed manifest: fetches and
// verifies the manifest, downloads each list whose digest changed or that the service does not
// hold, checks its SHA-256 digest, unpacks it and installs it through the filter link. It
// publishes busy, the time of the last check and the last error for the DNS screen, and keeps
// its bookkeeping under the "fw.dns." preference keys. Runs on the app's main queue; one run
// at a time, every failure absorbed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/FilterLink.hpp"
#include "app/core/HttpClient.hpp"
#include "app/core/PortalSettings.hpp"
#include "app/core/PreferenceStore.hpp"
#include "app/core/SignedManifest.hpp"
#include "model/DNS.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

// What the updater needs of the app model.
class BlocklistHost {
  public:
    virtual ~BlocklistHost() = default;
    virtual bool dnsFilteringWanted() const = 0;
    virtual bool connected() const = 0;
    // The lists the service reports as installed (the mirrored DNSStatus.lists).
    virtual std::vector<DNSListInfo> installedLists() const = 0;
    // Fetches a full snapshot and applies it; `done` runs afterwards.
    virtual void refresh(std::function<void()> done) = 0;
};

// The failure texts the DNS screen shows.
namespace blocklistTexts {
inline constexpr const char* unreachable = "Couldn't reach VelmoraVPN to update the blocklists.";
inline constexpr const char* preparing =
    "VelmoraVPN is preparing the blocklists. They'll download shortly.";
inline constexpr const char* notPublished = "Blocklists aren't published yet.";
inline constexpr const char* notVerified =
    "The blocklist manifest didn't verify, so nothing was changed.";
inline constexpr const char* older =
    "The blocklist manifest is older than the one installed, so it was ignored.";
std::string failedStatus(int status);           // "Blocklist update failed (500)."
std::string checksumMismatch(const std::string& listID);
std::string couldNotUnpack(const std::string& listID);
}  // namespace blocklistTexts

struct BlocklistManagerConfig {
    Queue* mainQueue = nullptr;  // the app's main queue: the timer and the immediate check
    Clock* clock = nullptr;
    BlocklistHost* host = nullptr;
    FilterLink* link = nullptr;
    HttpClient* http = nullptr;
    PreferenceStore* preferences = nullptr;
    PortalSettings portal = PortalSettings::build();
    std::string userAgent;  // userAgentString(...)
};

class BlocklistManager {
  public:
    static constexpr double kCheckInterval = 21600;     // the timer: 6 hours
    static constexpr double kFreshFor = 72000;          // 20 hours
    static constexpr double kManifestTimeout = 30;
    static constexpr double kListTimeout = 180;

    explicit BlocklistManager(BlocklistManagerConfig config);
    ~BlocklistManager();

    // Schedules the repeating check and starts one at once (on the main queue). Once per launch.
    void start();
    // One update run; returns at once when a gate stops it. `done` runs when this call ends:
    // at once for a gate, else after the run.
    void check(bool force, std::function<void()> done = {});
    void recordCheck();

    bool updating() const { return updating_; }
    std::optional<Date> lastCheck() const { return lastCheck_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    // Called after any of the three published values changed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The stored notices address when it parses as one, else the portal's default.
    static std::string noticesURL(const PreferenceStore& preferences,
                                  const PortalSettings& portal);

  private:
    struct Run;
    void manifestAnswered(std::shared_ptr<Run> run, std::optional<HttpResponse> answer);
    void nextList(std::shared_ptr<Run> run);
    void listDownloaded(std::shared_ptr<Run> run, std::optional<HttpResponse> answer);
    void finish(std::shared_ptr<Run> run);
    void endEarly(std::shared_ptr<Run> run, std::optional<std::string> error, bool record,
                  bool changeError = true);
    void setError(std::optional<std::string> error);
    void changed();
    bool allListsInstalled() const;

    BlocklistManagerConfig config_;
    bool updating_ = false;
    std::optional<Date> lastCheck_;
    std::optional<std::string> lastError_;
    std::unique_ptr<Timer> timer_;
    std::function<void()> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora
