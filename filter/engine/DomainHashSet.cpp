#include "filter/engine/DomainHashSet.hpp"

#include <algorithm>

namespace velmora {
namespace {
// Spreads the bits of a hash before it picks a slot (FNV-1a's high bits mix poorly for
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
    if (entries > 0) set.rehash(capacityFor(entries));
    return set;
}

std::size_t DomainHashSet::slotOf(std::uint64_t hash) const {
    // Maps the mixed hash onto [0, capacity) without a division.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(mix(hash)) * capacity_) >> 64);
}

void DomainHashSet::rehash(std::size_t capacity) {
    DomainHashSet old = std::move(*this);
    filter_ = LargeBuffer();  // stale once the members move; rebuilt by buildFilter()
    filterBlocks_ = 0;
    slots_ = LargeBuffer(capacity);
    tags_ = LargeBuffer((capacity + 7) / 8);
    capacity_ = capacity;
    size_ = 0;
    hasZero_ = false;
    zeroTags_ = 0;
    old.forEach([&](std::uint64_t hash, std::uint8_t tags) { insert(hash, tags); });
}

void DomainHashSet::shrinkToFit() {
    std::size_t fitting = size_ == 0 ? 0 : capacityFor(size_);
    if (capacity_ > fitting + fitting / 4) rehash(fitting);
}

void DomainHashSet::insert(std::uint64_t hash, std::uint8_t tags) {
    if (filterBlocks_ != 0) {  // a filter without the new member would deny it
        filter_ = LargeBuffer();
        filterBlocks_ = 0;
    }
    if (hash == 0) {
        size_ += hasZero_ ? 0 : 1;
        hasZero_ = true;
        zeroTags_ |= tags;
        return;
    }
    // Past three quarters full, probes grow long: double the table.
    if ((size_ + 1) * 4 > capacity_ * 3) rehash(std::max<std::size_t>(capacity_ * 2, 16));
    std::uint64_t* slots = slots_.data();
    std::size_t i = slotOf(hash);
    while (slots[i] != 0) {
        if (slots[i] == hash) {
            tagAt(i) |= tags;
            return;
        }
        if (++i == capacity_) i = 0;
    }
    slots[i] = hash;
    tagAt(i) = tags;
    ++size_;
}

std::uint8_t DomainHashSet::tagsOf(std::uint64_t hash) const {
    if (hash == 0) return hasZero_ ? zeroTags_ : 0;
    if (capacity_ == 0) return 0;
    const std::uint64_t* slots = slots_.data();
    std::size_t i = slotOf(hash);
    for (;;) {
        std::uint64_t slot = slots[i];
        if (slot == hash) return tagAt(i);
        if (slot == 0) return 0;
        if (++i == capacity_) i = 0;
    }
}

namespace {
constexpr std::size_t kBlockWords = 8;  // 512 bits: one cache line

// The filter block of a hash and its four bits in the block, from bits of the hash that
// the table's slot choice does not use.
struct FilterProbe {
    std::size_t block;
    std::uint64_t bits[kBlockWords];
};

FilterProbe filterProbe(std::uint64_t hash, std::size_t blocks) {
    std::uint64_t h = mix(hash ^ 0x9e3779b97f4a7c15ULL);
    FilterProbe probe{static_cast<std::size_t>((static_cast<unsigned __int128>(h) * blocks) >> 64),
                      {}};
    for (int k = 0; k < 4; ++k) {
        unsigned bit = static_cast<unsigned>(h >> (k * 9)) & 511u;
        probe.bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    return probe;
}
}  // namespace

void DomainHashSet::buildFilter() {
    filterBlocks_ = size_ / 64 + 1;  // 8 bits per member
    filter_ = LargeBuffer(filterBlocks_ * kBlockWords);
    forEach([&](std::uint64_t hash, std::uint8_t) {
        FilterProbe probe = filterProbe(hash, filterBlocks_);
        std::uint64_t* block = filter_.data() + probe.block * kBlockWords;
        for (std::size_t w = 0; w < kBlockWords; ++w) block[w] |= probe.bits[w];
    });
}

bool DomainHashSet::mayContain(std::uint64_t hash) const {
    if (filterBlocks_ == 0) return true;
    FilterProbe probe = filterProbe(hash, filterBlocks_);
    const std::uint64_t* block = filter_.data() + probe.block * kBlockWords;
    for (std::size_t w = 0; w < kBlockWords; ++w) {
        if ((block[w] & probe.bits[w]) != probe.bits[w]) return false;
    }
    return true;
}

void DomainHashSet::prefetchFilter(std::uint64_t hash) const {
    if (filterBlocks_ == 0) return;
    std::uint64_t h = mix(hash ^ 0x9e3779b97f4a7c15ULL);
    auto block =
        static_cast<std::size_t>((static_cast<unsigned __int128>(h) * filterBlocks_) >> 64);
    __builtin_prefetch(filter_.data() + block * kBlockWords);
}

void DomainHashSet::prefetch(std::uint64_t hash) const {
    if (capacity_ != 0) __builtin_prefetch(slots_.data() + slotOf(hash));
}

std::vector<std::uint64_t> DomainHashSet::sortedValues() const {
    std::vector<std::uint64_t> values;
    values.reserve(size_);
    forEach([&](std::uint64_t hash, std::uint8_t) { values.push_back(hash); });
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace velmora
