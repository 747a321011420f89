#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/stores/DataDirectory.hpp"
#include "filter/stores/DomainHashSet.hpp"
#include "model/DNS.hpp"
#include "platform/base/Clock.hpp"

namespace velmora {

// 64-bit FNV-1a of the name's bytes, exactly as given.
std::uint64_t domainHash(std::string_view name);
// The hashes a lookup tests: the whole name, then each parent domain that still has at
// least two labels ("a.b.c.d" → a.b.c.d, b.c.d, c.d).
std::vector<std::uint64_t> candidateHashes(std::string_view name);
// "<data directory>/blocklists", created when missing and opened through the data
// directory's handle without following a link; absent when there is no usable data
// directory or the folder is refused (a link, another user's, writable by others).
std::shared_ptr<const DirectoryHandle> blocklistsDirectory(const DataDirectory& dataDirectory);

// The installed DNS blocklists: each list's text and an index on disk, and in memory one
// hashed set of every listed name tagged with the lists that hold it, so a lookup costs
// one probe per candidate name however many lists apply. Only "ads_trackers",
// "malware_phishing" and "telemetry" exist.
class DNSBlocklists {
  public:
    static bool isAcceptedID(std::string_view id);

    // Loads what is installed. Reads nothing without a usable data directory.
    DNSBlocklists(const DataDirectory& dataDirectory, Clock& clock);

    // Stores the list and replaces its set; returns the entry count, 0 for a refused id.
    // Installs run one at a time, so the file, the set and the index always describe
    // the same (latest) version of each list.
    std::int64_t install(const std::string& id, std::int64_t version, std::string_view text);

    // The first list id in `categories` whose set holds the name or a parent domain.
    std::optional<std::string> lookup(std::string_view name,
                                      const std::vector<std::string>& categories) const;

    // The records of the installed lists, copied under the store's lock.
    std::vector<DNSListInfo> installedLists() const;

    // The distinct hashed names of a list text (hosts-file or plain-domain lines).
    static DomainHashSet parse(std::string_view text);

    // The blocklists folder, or empty when the lists are kept in memory only.
    std::string directory() const { return dir_ ? dir_->path() : std::string(); }
    // Bytes held by the lookup table and its filter, and the distinct names in it (memory
    // figures).
    std::size_t memoryBytes() const;
    std::size_t distinctNames() const;

  private:
    // Reads the index and the lists it names. A damaged index is set aside as
    // "index.corrupt-<seconds>.json" and, like a missing one, rebuilt from the list files.
    void load();
    // Records every accepted list whose file is there (version 0, the file's time); returns
    // how many. Runs before the store is shared.
    std::size_t rebuildIndex();
    void writeIndex(const std::vector<DNSListInfo>& records) const;
    // The current names with list `tag` replaced by `set`; runs under installLock_.
    DomainHashSet namesWith(std::uint8_t tag, const DomainHashSet& set) const;

    std::shared_ptr<const DirectoryHandle> dir_;
    Clock& clock_;
    mutable std::mutex lock_;  // guards names_ and info_; taken inside the core's lock
    DomainHashSet names_;      // every installed name, tagged with its lists' bits
    std::map<std::string, DNSListInfo, std::less<>> info_;
    std::mutex installLock_;  // one install at a time: file, set and index together
};

}  // namespace velmora
