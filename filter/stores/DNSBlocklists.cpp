#include "filter/stores/DNSBlocklists.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "filter/stores/BlocklistText.hpp"
#include "model/Json.hpp"
#include "filter/stores/StoreFiles.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {
namespace {
constexpr std::array<std::string_view, 3> kAcceptedIDs = {"ads_trackers", "malware_phishing",
                                                          "telemetry"};
constexpr const char* kIndexFile = "index.json";

std::string listFileName(std::string_view id) {
    return std::string(id) + ".txt";
}

// The tag bit of an accepted list id, 0 for any other id. The three ids differ in
// length, so the length picks the one id to compare with, and a comparison of a length
// known here takes a few loads instead of a call (a lookup runs this for applied lists).
template <std::size_t I>
std::uint8_t tagIfSame(std::string_view id) {
    constexpr std::string_view accepted = kAcceptedIDs[I];
    return std::memcmp(id.data(), accepted.data(), accepted.size()) == 0
               ? static_cast<std::uint8_t>(1u << I)
               : 0;
}
std::uint8_t tagOf(std::string_view id) {
    static_assert(kAcceptedIDs[0].size() != kAcceptedIDs[1].size() &&
                  kAcceptedIDs[0].size() != kAcceptedIDs[2].size() &&
                  kAcceptedIDs[1].size() != kAcceptedIDs[2].size());
    switch (id.size()) {
        case kAcceptedIDs[0].size(): return tagIfSame<0>(id);
        case kAcceptedIDs[1].size(): return tagIfSame<1>(id);
        case kAcceptedIDs[2].size(): return tagIfSame<2>(id);
        default: return 0;
    }
}
}  // namespace

namespace {

// The candidate hashes of a name. FNV-1a runs left to right, so each suffix needs its
// own run; the runs do not depend on each other, so the processor overlaps them. The dots
// of a name of up to 64 bytes are found eight bytes at a time, without a branch on the
// bytes (their places are not something a predictor can guess). Names of up to 32 labels
// need no heap.
class Candidates {
  public:
    explicit Candidates(std::string_view name) {
        std::size_t count;
        if (name.size() <= kShort) {
            // The suffix starts: 0, then after every dot but the last one.
            std::array<std::uint8_t, kShort + 1> after;  // place after each dot, in order
            std::size_t dots = 0;
            for (std::uint64_t mask = dotMask(name); mask != 0; mask &= mask - 1) {
                after[dots++] = static_cast<std::uint8_t>(__builtin_ctzll(mask) + 1);
            }
            count = dots == 0 ? 1 : dots;
            std::uint64_t* hashes = room(count);
            for (std::size_t c = 0; c < count; c += 4) {
                hashNested(name, c == 0 ? 0 : after[c - 1], after.data() + c,
                           std::min<std::size_t>(count - c, 4), hashes + c);
            }
        } else {
            std::size_t lastDot = name.rfind('.');
            count = 1;
            for (std::size_t i = 0; i < lastDot && lastDot != std::string_view::npos; ++i) {
                count += name[i] == '.';
            }
            std::uint64_t* hashes = room(count);
            hashes[0] = domainHash(name);
            for (std::size_t i = 0, c = 1; c < count; ++i) {
                if (name[i] == '.') hashes[c++] = domainHash(name.substr(i + 1));
            }
        }
        size_ = count;
    }
    Candidates(const Candidates&) = delete;
    Candidates& operator=(const Candidates&) = delete;

    const std::uint64_t* begin() const { return data_; }
    const std::uint64_t* end() const { return data_ + size_; }
    std::size_t size() const { return size_; }

  private:
    // Up to four suffixes side by side: each is the tail of the one before, so the name
    // splits into stretches where one, two, three and then all four runs take each byte,
    // and no step needs a test. The runs' multiplications overlap instead of queueing.
    static void hashNested(std::string_view name, std::size_t first, const std::uint8_t* next,
                           std::size_t lanes, std::uint64_t* out) {
        const std::size_t end = name.size();
        const std::size_t s1 = lanes > 1 ? next[0] : end, s2 = lanes > 2 ? next[1] : end,
                          s3 = lanes > 3 ? next[2] : end;
        std::uint64_t h0 = kFNVBasis, h1 = kFNVBasis, h2 = kFNVBasis, h3 = kFNVBasis;
        auto at = [&](std::size_t i) -> std::uint64_t {
            return static_cast<unsigned char>(name[i]);
        };
        std::size_t i = first;
        for (; i < s1; ++i) h0 = (h0 ^ at(i)) * kFNVPrime;
        for (; i < s2; ++i) {
            h0 = (h0 ^ at(i)) * kFNVPrime;
            h1 = (h1 ^ at(i)) * kFNVPrime;
        }
        for (; i < s3; ++i) {
            h0 = (h0 ^ at(i)) * kFNVPrime;
            h1 = (h1 ^ at(i)) * kFNVPrime;
            h2 = (h2 ^ at(i)) * kFNVPrime;
        }
        for (; i < end; ++i) {
            h0 = (h0 ^ at(i)) * kFNVPrime;
            h1 = (h1 ^ at(i)) * kFNVPrime;
            h2 = (h2 ^ at(i)) * kFNVPrime;
            h3 = (h3 ^ at(i)) * kFNVPrime;
        }
        const std::uint64_t hashes[4] = {h0, h1, h2, h3};
        for (std::size_t k = 0; k < lanes; ++k) out[k] = hashes[k];
    }

    static constexpr std::size_t kShort = 64;  // names up to this: dots found in one mask

    // The bytes equal to '.' in eight bytes: their top bits (exact, no false matches).
    static std::uint64_t dotsIn(std::uint64_t bytes) {
        constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
        const std::uint64_t x = bytes ^ 0x2e2e2e2e2e2e2e2eULL;
        return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
    }
    // Those top bits gathered into one bit per byte, byte 0 lowest.
    static std::uint64_t byteBits(std::uint64_t tops) {
        return ((tops >> 7) * 0x0102040810204080ULL) >> 56;
    }
    // Bit i set where name[i] is a dot, for a name of at most 64 bytes. Whole words are
    // read where they fit; the last one overlaps the word before it rather than reading
    // past the name.
    static std::uint64_t dotMask(std::string_view name) {
        const std::size_t n = name.size();
        if (n < 8) {
            std::uint64_t mask = 0;
            for (std::size_t i = 0; i < n; ++i) mask |= std::uint64_t{name[i] == '.'} << i;
            return mask;
        }
        std::uint64_t mask = 0;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) mask |= byteBits(dotsIn(wordAt(name.data() + i))) << i;
        if (i < n) mask |= byteBits(dotsIn(wordAt(name.data() + n - 8))) << (n - 8);
        return mask;
    }
    static std::uint64_t wordAt(const char* at) {
        static_assert(std::endian::native == std::endian::little);
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);  // little-endian: byte 0 lowest
        return word;
    }

    std::uint64_t* room(std::size_t count) {
        if (count > inline_.size()) spill_.resize(count);
        data_ = spill_.empty() ? inline_.data() : spill_.data();
        return data_;
    }

    std::array<std::uint64_t, 32> inline_;
    std::vector<std::uint64_t> spill_;
    std::uint64_t* data_ = nullptr;
    std::size_t size_ = 0;
};
}  // namespace

std::vector<std::uint64_t> candidateHashes(std::string_view name) {
    Candidates candidates(name);
    return {candidates.begin(), candidates.end()};
}

std::shared_ptr<const DirectoryHandle> blocklistsDirectory(const DataDirectory& dataDirectory) {
    if (!dataDirectory.usable()) return nullptr;
    std::string problem;
    auto dir = dataDirectory.handle->openSubdirectory("blocklists", problem);
    if (!dir) {
        extensionLogger().error("blocklists folder refused; lists are kept in memory only: "
                                "%{public}s",
                                problem);
    }
    return dir;
}

bool DNSBlocklists::isAcceptedID(std::string_view id) {
    return tagOf(id) != 0;
}

DNSBlocklists::DNSBlocklists(const DataDirectory& dataDirectory, Clock& clock)
    : dir_(blocklistsDirectory(dataDirectory)), clock_(clock) {
    load();
}

void DNSBlocklists::load() {
    if (!dir_) return;
    // Temporary files of writes cut short by a crash.
    dir_->removeLeftoverTemporaries(kIndexFile);
    for (auto id : kAcceptedIDs) dir_->removeLeftoverTemporaries(listFileName(id));
    // A damaged index is kept aside; like a missing one, it is rebuilt from the list files
    // (a first install cut short leaves a list file without an index).
    auto records = readStoredJSON<std::vector<DNSListInfo>>(*dir_, kIndexFile,
                                                            kBlocklistIndexLimit, "index",
                                                            clock_.now());
    if (!records) {
        if (rebuildIndex() > 0) writeIndex(installedLists());
        return;
    }
    for (const auto& record : *records) {
        // The id names a file: only the accepted ids may, so no index can point elsewhere.
        if (!isAcceptedID(record.id)) continue;
        auto text = dir_->read(listFileName(record.id), kBlocklistTextLimit);
        if (!text) continue;
        names_ = namesWith(tagOf(record.id), parse(*text));
        info_[record.id] = record;  // as stored; not recounted
    }
}

std::size_t DNSBlocklists::rebuildIndex() {
    std::size_t found = 0;
    for (auto id : kAcceptedIDs) {
        const std::string file = listFileName(id);
        auto text = dir_->read(file, kBlocklistTextLimit);
        if (!text) continue;
        DomainHashSet set = parse(*text);
        const auto entries = static_cast<std::int64_t>(set.size());
        names_ = namesWith(tagOf(id), set);
        // The version is not known any more: 0 makes the app's updater fetch the list again.
        info_[std::string(id)] =
            DNSListInfo{std::string(id), 0, entries, Date{dir_->modifiedAt(file).value_or(0)}};
        ++found;
    }
    if (found > 0) {
        extensionLogger().info("blocklist index rebuilt from %ld list files",
                               static_cast<long>(found));
    }
    return found;
}

void DNSBlocklists::writeIndex(const std::vector<DNSListInfo>& records) const {
    if (!dir_) return;
    if (auto bytes = json::tryEncode(records)) {
        (void)dir_->writeAtomically(kIndexFile, *bytes);  // a failure is ignored
    }
}

DomainHashSet DNSBlocklists::namesWith(std::uint8_t tag, const DomainHashSet& set) const {
    DomainHashSet merged = DomainHashSet::withRoomFor(names_.size() + set.size());
    names_.forEach([&](std::uint64_t hash, std::uint8_t tags) {
        if (tags & ~tag) merged.insert(hash, static_cast<std::uint8_t>(tags & ~tag));
    });
    set.forEach([&](std::uint64_t hash, std::uint8_t) { merged.insert(hash, tag); });
    merged.shrinkToFit();
    return merged;
}

std::int64_t DNSBlocklists::install(const std::string& id, std::int64_t version,
                                    std::string_view text) {
    if (!isAcceptedID(id)) return 0;
    const DomainHashSet set = parse(text);
    const auto entries = static_cast<std::int64_t>(set.size());

    std::lock_guard installing(installLock_);
    if (dir_) (void)dir_->writeAtomically(listFileName(id), text);
    // Only installs change names_, and they hold installLock_: it can be read here unlocked.
    DomainHashSet merged = namesWith(tagOf(id), set);
    std::vector<DNSListInfo> records;
    {
        std::lock_guard guard(lock_);
        std::swap(names_, merged);
        info_[id] = DNSListInfo{id, version, entries, Date{clock_.now()}};
        for (const auto& [key, record] : info_) records.push_back(record);
    }
    merged = DomainHashSet();  // the replaced table is freed outside the lock
    writeIndex(records);
    extensionLogger().info("blocklist %{public}s v%ld installed, %ld entries", id, version,
                           entries);
    return entries;
}

std::optional<std::string> DNSBlocklists::lookup(std::string_view name,
                                                 const std::vector<std::string>& categories) const {
    const Candidates candidates(name);  // worked out before the lock
    std::array<std::uint8_t, 32> inlineTags;
    std::vector<std::uint8_t> spillTags(candidates.size() > inlineTags.size() ? candidates.size()
                                                                              : 0);
    std::uint8_t* tags = spillTags.empty() ? inlineTags.data() : spillTags.data();
    {
        std::lock_guard guard(lock_);
        names_.tagsOf(candidates.begin(), candidates.size(), tags);
    }
    std::uint8_t any = 0;
    for (std::size_t c = 0; c < candidates.size(); ++c) any |= tags[c];
    if (any == 0) return std::nullopt;
    // The first applied list that holds the name or a parent domain: `any` holds the tags of
    // every candidate, so one test per applied list decides.
    for (const auto& id : categories) {
        if (tagOf(id) & any) return id;
    }
    return std::nullopt;
}

std::size_t DNSBlocklists::memoryBytes() const {
    std::lock_guard guard(lock_);
    return names_.memoryBytes() + names_.filterBytes();
}

std::size_t DNSBlocklists::distinctNames() const {
    std::lock_guard guard(lock_);
    return names_.size();
}

std::vector<DNSListInfo> DNSBlocklists::installedLists() const {
    std::lock_guard guard(lock_);
    std::vector<DNSListInfo> records;
    for (const auto& [id, record] : info_) records.push_back(record);
    return records;
}

DomainHashSet DNSBlocklists::parse(std::string_view text) {
    return parseBlocklist(text);
}

}  // namespace velmora
