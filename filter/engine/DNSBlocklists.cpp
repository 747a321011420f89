/*
 * Keeps a set of domain hashes and a record for each installed blocklist, mirrored on disk as one
 * text file per list and an index. Construction loads what the index names; install parses a new
 * text, stores it, swaps it into memory and rewrites the index. lookup hashes a name with its
 * parent domains and probes the sets of the wanted categories. installLock_ is taken before lock_,
 * and install touches files only outside lock_, so lookups don't wait for its disk writes.
 */
#include "filter/engine/DNSBlocklists.hpp"

#include <algorithm>
#include <array>

#include "filter/engine/BlocklistText.hpp"
#include "model/Json.hpp"
#include "platform/Files.hpp"
#include "platform/Logger.hpp"

namespace velmora {
namespace {
constexpr std::array<std::string_view, 3> kAcceptedIDs = {"ads_trackers", "malware_phishing",
                                                          "telemetry"};
constexpr const char* kIndexFile = "index.json";

std::string listFileName(std::string_view id) {
    return std::string(id) + ".txt";
}
}  // namespace

// FNV-1a over the exact bytes: "Ads.com" and "ads.com" hash differently, so a name must arrive in
// the lower-case form that list entries have.
std::uint64_t domainHash(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : name) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// "a.b.example.com" gives the hashes of itself, "b.example.com" and "example.com", most specific
// first. The bare last label "com" is left out, so an entry blocks its subdomains but no lookup
// tests a whole top-level domain. A name without a dot gives just its own hash.
std::vector<std::uint64_t> candidateHashes(std::string_view name) {
    std::vector<std::uint64_t> hashes{domainHash(name)};
    for (std::size_t dot = name.find('.'); dot != std::string_view::npos;
         dot = name.find('.', dot + 1)) {
        std::string_view rest = name.substr(dot + 1);
        if (rest.find('.') == std::string_view::npos) break;
        hashes.push_back(domainHash(rest));
    }
    return hashes;
}

std::string blocklistsDirectory(const DataDirectory& dataDirectory) {
    // An empty path means no storage: load and install then skip their files and the lists live in
    // memory only.
    if (!dataDirectory.usable()) return {};
    std::string dir = dataDirectory.file("blocklists");
    (void)createDirectories(dir);  // a failure shows up as failing file operations
    return dir;
}

bool DNSBlocklists::isAcceptedID(std::string_view id) {
    for (auto accepted : kAcceptedIDs) {
        if (id == accepted) return true;
    }
    return false;
}

DNSBlocklists::DNSBlocklists(const DataDirectory& dataDirectory, Clock& clock)
    : dir_(blocklistsDirectory(dataDirectory)), clock_(clock) {
    load();
}

// Called from the constructor, so it takes no lock. The index is the authority: without a readable
// one nothing is loaded, even if list files exist.
void DNSBlocklists::load() {
    if (dir_.empty()) return;
    auto index = readFile(joinPath(dir_, kIndexFile));
    if (!index) return;
    auto records = json::tryDecode<std::vector<DNSListInfo>>(*index);
    if (!records) return;
    for (const auto& record : *records) {
        // The id names a file: only the accepted ids may, so no index can point elsewhere.
        if (!isAcceptedID(record.id)) continue;
        auto text = readFile(joinPath(dir_, listFileName(record.id)));
        // A record whose text can't be read is dropped, so installedLists reports only lists that
        // have a set.
        if (!text) continue;
        sets_[record.id] = parse(*text);
        info_[record.id] = record;  // as stored; not recounted
    }
}

std::int64_t DNSBlocklists::install(const std::string& id, std::int64_t version,
                                    std::string_view text) {
    if (!isAcceptedID(id)) return 0;
    // Parsing comes before both locks, so a large list holds up neither lookups nor another
    // install.
    DomainHashSet set = parse(text);
    const auto entries = static_cast<std::int64_t>(set.size());

    // Held to the end, so that two installs can't interleave and leave an older index over a newer
    // one.
    std::lock_guard installing(installLock_);
    // The text goes first, so a new list is named in the index only after its write was tried. A
    // failed write is ignored, and the list still takes effect in memory.
    if (!dir_.empty()) (void)writeFileAtomically(joinPath(dir_, listFileName(id)), text);
    std::vector<DNSListInfo> records;
    {
        std::lock_guard guard(lock_);
        sets_[id] = std::move(set);
        info_[id] = DNSListInfo{id, version, entries, Date{clock_.now()}};
        // Copied under the lock so that encoding and writing can happen after it is released.
        for (const auto& [key, record] : info_) records.push_back(record);
    }
    if (!dir_.empty()) {
        if (auto bytes = json::tryEncode(records)) {
            (void)writeFileAtomically(joinPath(dir_, kIndexFile), *bytes);
        }
    }
    extensionLogger().info("blocklist %{public}s v%ld installed, %ld entries", id, version,
                           entries);
    return entries;
}

std::optional<std::string> DNSBlocklists::lookup(std::string_view name,
                                                 const std::vector<std::string>& categories) const {
    const std::vector<std::uint64_t> candidates = candidateHashes(name);
    std::lock_guard guard(lock_);
    auto setFor = [&](const std::string& id) -> const DomainHashSet* {
        // A category without an installed list gives null and is skipped. The pointer stays usable
        // because lock_ is held until lookup returns.
        auto it = sets_.find(id);
        return it == sets_.end() ? nullptr : &it->second;
    };
    // Start the memory fetch of every probe before the first comparison waits on one.
    std::array<const DomainHashSet*, 4> early{};
    // Only the first four categories are fetched early; later ones are found when their turn
    // comes.
    const std::size_t earlyCount = std::min(categories.size(), early.size());
    for (std::size_t i = 0; i < earlyCount; ++i) {
        early[i] = setFor(categories[i]);
        if (early[i]) {
            for (auto hash : candidates) early[i]->prefetch(hash);
        }
    }
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const DomainHashSet* set = i < earlyCount ? early[i] : setFor(categories[i]);
        if (!set) continue;
        // The order of categories decides before the order of names: if the first list holds
        // "example.com" and the second "a.example.com", looking up "a.example.com" returns the
        // first.
        for (auto hash : candidates) {
            if (set->contains(hash)) return categories[i];
        }
    }
    return std::nullopt;
}

std::vector<DNSListInfo> DNSBlocklists::installedLists() const {
    std::lock_guard guard(lock_);
    std::vector<DNSListInfo> records;
    for (const auto& [id, record] : info_) records.push_back(record);
    return records;
}

DomainHashSet DNSBlocklists::parse(std::string_view text) {
    return DomainHashSet(blocklistNameHashes(text));
}

}  // namespace velmora
