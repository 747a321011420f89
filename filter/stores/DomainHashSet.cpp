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

// The filter word of a hash is its home bucket's, chosen by the top bits of the mixed hash;
// the bits in it come from the low 30, so the two do not depend on each other.
std::uint64_t DomainHashSet::filterBitsOf(std::uint64_t mixed) {
    static_assert(kFilterBits == 5);  // written out: the compiler's own loop took ten times the steps
    constexpr std::uint64_t one = 1;
    return one << (mixed & 63) | one << ((mixed >> 6) & 63) | one << ((mixed >> 12) & 63) |
           one << ((mixed >> 18) & 63) | one << ((mixed >> 24) & 63);
}

void DomainHashSet::rehash(std::size_t buckets) {
    DomainHashSet old = std::move(*this);
    words_ = LargeBuffer(buckets * kWords);
    filter_ = LargeBuffer(buckets);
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
    std::size_t b = homeOf(mixed);
    filter_.data()[b] |= filterBitsOf(mixed);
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
    const std::size_t b = homeOf(mixed);
    const std::uint64_t bits = filterBitsOf(mixed);
    if ((filter_.data()[b] & bits) != bits) return 0;
    return tagsFrom(b, hash);
}

std::uint8_t DomainHashSet::tagsIn(const std::uint64_t* bucket, std::uint64_t hash) {
    // Free slots hold 0 with no tags, so they add nothing even when the hash is 0. No
    // branch on a slot: which slot holds the hash is a coin toss to the predictor, and a
    // wrong guess made when the bucket arrives from memory throws away the work done
    // meanwhile.
    // A 1 in byte k of `same` for each slot k that holds the hash; times 0xff it keeps
    // those slots' tag bytes, which are then folded into one.
    std::uint64_t same = 0;
#pragma GCC unroll 7
    for (unsigned k = 0; k < kSlots; ++k) {
        same |= static_cast<std::uint64_t>(bucket[k] == hash) << (8 * k);
    }
    std::uint64_t tags = bucket[kSlots] & (same * 0xff);
    tags |= tags >> 32;
    tags |= tags >> 16;
    tags |= tags >> 8;
    return static_cast<std::uint8_t>(tags);
}

std::uint8_t DomainHashSet::tagsFrom(std::size_t b, std::uint64_t hash) const {
    // The home bucket and the next one are both read and joined without a branch: whether
    // a probe has to go on is a coin toss to the predictor too.
    std::size_t next = b + 1 == buckets_ ? 0 : b + 1;
    const std::uint64_t* home = bucketAt(b);
    const std::uint64_t* after = bucketAt(next);
    const std::uint64_t goesOn = (home[kSlots] & kPassed) >> 63;
    std::uint8_t tags = tagsIn(home, hash) |
                        static_cast<std::uint8_t>(tagsIn(after, hash) & (0 - goesOn));
    const std::uint64_t further = goesOn & ((after[kSlots] & kPassed) >> 63);
    if (__builtin_expect((tags == 0) & (further != 0), 0)) {
        for (b = next;;) {  // rare: runs of full buckets
            if (++b == buckets_) b = 0;
            const std::uint64_t* bucket = bucketAt(b);
            tags = tagsIn(bucket, hash);
            if (tags != 0 || !(bucket[kSlots] & kPassed)) return tags;
        }
    }
    return tags;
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
        // The filter words of all candidates are fetched together first; only the
        // candidates they let through fetch their buckets. (Fetching the buckets at once
        // as well was measured slower: it loads memory for names the filter turns away.)
        std::uint64_t bits[kBatch];
        const std::uint64_t* filter = filter_.data();
        for (std::size_t c = 0; c < n; ++c) {
            const std::uint64_t mixed = mix(hashes[first + c]);
            homes[c] = homeOf(mixed);
            bits[c] = filterBitsOf(mixed);
            __builtin_prefetch(filter + homes[c]);
        }
        bool passed[kBatch];
        for (std::size_t c = 0; c < n; ++c) {
            passed[c] = (filter[homes[c]] & bits[c]) == bits[c];
            if (!passed[c]) continue;
            // The next bucket too: a probe goes on to it whenever some hash had to pass
            // the first, and two fetches started together cost one wait.
            const std::size_t b = homes[c];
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
