#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "filter/stores/DataDirectory.hpp"
#include "model/AppIdentity.hpp"
#include "model/ObservedState.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

// Every app that has used the network, one profile per identity key, kept in "apps.json".
// It notices when an app is no longer the program it was (a new code hash without a team,
// or a known signing identifier under a new key) and flags it as changed.
// Not thread-safe: every call is made under the core's lock.
class AppRegistry {
  public:
    struct Observation {
        AppProfile profile;       // as stored after the sighting
        bool isNew = false;       // no profile before
        bool changedNow = false;  // this sighting flagged the app as changed
    };

    static constexpr std::size_t capacity = 3000;

    AppRegistry(const DataDirectory& directory, Dispatcher& dispatcher);  // loads "apps.json"
    ~AppRegistry();  // waits for the writes already asked for

    Observation observe(const AppIdentity& identity, Date now);
    // The key to look at when deciding whether a flagged change puts old permissions on
    // hold: the identity's own key without a team; with a team, another stored profile with
    // the same signing identifier (the first recorded one when stored, else the smallest
    // key, so the answer never depends on map order); nothing without a signing identifier.
    std::optional<std::string> relatedKey(const AppIdentity& identity) const;
    // Writes the profiles when they changed since the last write started.
    void flush();
    // Keeps the `capacity` most recently seen profiles.
    void trim();
    // Blocks until the writes asked for so far are on disk (shutdown and tests).
    void waitUntilWritten();

    // Direct access for the core, which sets `dirty` whenever it changes a profile.
    std::map<std::string, AppProfile> profiles;
    bool dirty = false;

    const std::string& fileURL() const { return fileURL_; }

  private:
    // A damaged file is set aside as "apps.corrupt-<seconds>.json" and logged.
    void load(double now);
    void index(const AppIdentity& identity);

    std::shared_ptr<const DirectoryHandle> directory_;
    std::string fileURL_;
    std::shared_ptr<SerialQueue> queue_;
    std::map<std::string, std::string> signingIndex_;  // signing id → first key recorded
};

}  // namespace velmora
