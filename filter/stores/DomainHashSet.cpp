#include "filter/stores/DomainHashSet.hpp"

#include <algorithm>

namespace velmora {
namespace {
// Spreads the bits of a hash before it picks a bucket (FNV-1a's high bits mix poorly for
// short names).
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}
}  // namespace

DomainHashSet::DomainHashSet(const std::vector<std::uint64_t>& hashes)
    : DomainHashSet(withRoomFor(hashes.size())) {
    for (std::uint64_t hash : hashes) insert(hash);
}

DomainHashSet DomainHashSet::withRoomFor(std::size_t entries) {
    DomainHashSet set;
    if (entries > 0) set.rehash(bucketsFor(entries));
    return set;
}

std::size_t DomainHashSet::homeOf(std::uint64_t mixed) const {
    // Maps the mixed hash onto [0, buckets) without a division.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(mixed) * buckets_) >> 64);
}

// The block follows the top bits of the mixed hash (as the home bucket does) and the bits in
// it the low 45, so the two do not depend on each other.
const std::uint64_t* DomainHashSet::filterBlockOf(std::uint64_t mixed) const {
    const auto block = static_cast<std::size_t>(
        (static_cast<unsigned __int128>(mixed) * filterBlocks_) >> 64);
    return filter_.data() + block * kWords;
}

bool DomainHashSet::blockMayHold(const std::uint64_t* block, std::uint64_t mixed) {
    bool all = true;
    for (unsigned i = 0; i < kFilterBits; ++i) {
        const unsigned bit = static_cast<unsigned>(mixed >> (9 * i)) & 511;
        all &= ((block[bit >> 6] >> (bit & 63)) & 1) != 0;
    }
    return all;
}

void DomainHashSet::addToFilter(std::uint64_t mixed) {
    auto* block = const_cast<std::uint64_t*>(filterBlockOf(mixed));
    for (unsigned i = 0; i < kFilterBits; ++i) {
        const unsigned bit = static_cast<unsigned>(mixed >> (9 * i)) & 511;
        block[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
}

void DomainHashSet::rehash(std::size_t buckets) {
    DomainHashSet old = std::move(*this);
    words_ = LargeBuffer(buckets * kWords);
    filterBlocks_ = (buckets + kWords - 1) / kWords;
    filter_ = LargeBuffer(filterBlocks_ * kWords);
    buckets_ = buckets;
    size_ = 0;
    old.forEach([&](std::uint64_t hash, std::uint8_t tags) { insert(hash, tags); });
}

void DomainHashSet::shrinkToFit() {
    std::size_t fitting = size_ == 0 ? 0 : bucketsFor(size_);
    if (buckets_ > fitting + fitting / 4) rehash(fitting);
}

void DomainHashSet::insert(std::uint64_t hash, std::uint8_t tags) {
    // Past seven eighths of the slots, probes grow long: double the table.
    if ((size_ + 1) * 8 > buckets_ * kSlots * 7) rehash(std::max<std::size_t>(buckets_ * 2, 1));
    const std::uint64_t mixed = mix(hash);
    addToFilter(mixed);
    std::size_t b = homeOf(mixed);
    for (;;) {
        std::uint64_t* bucket = bucketAt(b);
        for (unsigned k = 0; k < kSlots; ++k) {
            std::uint8_t held = tagOf(bucket, k);
            if (held == 0) {
                bucket[k] = hash;
                bucket[kSlots] |= std::uint64_t{tags} << (8 * k);
                ++size_;
                return;
            }
            if (bucket[k] == hash) {
                bucket[kSlots] |= std::uint64_t{tags} << (8 * k);
                return;
            }
        }
        // Full without the hash: it may already sit further on, or goes there now.
        bucket[kSlots] |= kPassed;
        if (++b == buckets_) b = 0;
    }
}

std::uint8_t DomainHashSet::tagsOf(std::uint64_t hash) const {
    if (buckets_ == 0) return 0;
    const std::uint64_t mixed = mix(hash);
    if (!blockMayHold(filterBlockOf(mixed), mixed)) return 0;
    return tagsFrom(homeOf(mixed), hash);
}

std::uint8_t DomainHashSet::tagsIn(const std::uint64_t* bucket, std::uint64_t hash) {
    // Free slots hold 0 with no tags, so they add nothing even when the hash is 0.
    std::uint8_t tags = 0;
    for (unsigned k = 0; k < kSlots; ++k) {
        tags |= bucket[k] == hash ? tagOf(bucket, k) : std::uint8_t{0};
    }
    return tags;
}

std::uint8_t DomainHashSet::tagsFrom(std::size_t b, std::uint64_t hash) const {
    // The home bucket and the next one are read without a branch between them: whether a
    // probe has to go on is a coin toss to the predictor, and a wrong guess would throw
    // away the fetches of the candidates after this one.
    std::size_t next = b + 1 == buckets_ ? 0 : b + 1;
    const std::uint64_t* home = bucketAt(b);
    const std::uint64_t* after = bucketAt(next);
    const bool goesOn = (home[kSlots] & kPassed) != 0;
    std::uint8_t tags = tagsIn(home, hash) | (goesOn ? tagsIn(after, hash) : std::uint8_t{0});
    if (tags != 0 || !goesOn || !(after[kSlots] & kPassed)) return tags;
    for (b = next;;) {  // rare: runs of full buckets
        if (++b == buckets_) b = 0;
        const std::uint64_t* bucket = bucketAt(b);
        tags = tagsIn(bucket, hash);
        if (tags != 0 || !(bucket[kSlots] & kPassed)) return tags;
    }
}

void DomainHashSet::tagsOf(const std::uint64_t* hashes, std::size_t count,
                           std::uint8_t* tags) const {
    constexpr std::size_t kBatch = 16;
    std::size_t homes[kBatch];
    for (std::size_t first = 0; first < count; first += kBatch) {
        const std::size_t n = std::min(kBatch, count - first);
        if (buckets_ == 0) {
            std::fill(tags + first, tags + first + n, std::uint8_t{0});
            continue;
        }
        // The filter blocks of all candidates are fetched together first; only the
        // candidates they let through fetch their buckets.
        std::uint64_t mixed[kBatch];
        for (std::size_t c = 0; c < n; ++c) {
            mixed[c] = mix(hashes[first + c]);
            __builtin_prefetch(filterBlockOf(mixed[c]));
        }
        bool passed[kBatch];
        for (std::size_t c = 0; c < n; ++c) {
            passed[c] = blockMayHold(filterBlockOf(mixed[c]), mixed[c]);
            if (!passed[c]) continue;
            // The next bucket too: a probe goes on to it whenever some hash had to pass
            // the first, and two fetches started together cost one wait.
            std::size_t b = homes[c] = homeOf(mixed[c]);
            __builtin_prefetch(bucketAt(b));
            __builtin_prefetch(bucketAt(b + 1 == buckets_ ? 0 : b + 1));
        }
        for (std::size_t c = 0; c < n; ++c) {
            tags[first + c] = passed[c] ? tagsFrom(homes[c], hashes[first + c]) : 0;
        }
    }
}

std::vector<std::uint64_t> DomainHashSet::sortedValues() const {
    std::vector<std::uint64_t> values;
    values.reserve(size_);
    forEach([&](std::uint64_t hash, std::uint8_t) { values.push_back(hash); });
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace velmora
