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

DomainHashSet::DomainHashSet(const std::vector<std::uint64_t>& hashes) {
    if (hashes.empty()) return;
    capacity_ = hashes.size() + hashes.size() / 2 + 1;
    slots_ = std::make_unique<std::uint64_t[]>(capacity_);  // zeroed
    for (std::uint64_t hash : hashes) insert(hash);
}

std::size_t DomainHashSet::slotOf(std::uint64_t hash) const {
    // Maps the mixed hash onto [0, capacity) without a division.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(mix(hash)) * capacity_) >> 64);
}

void DomainHashSet::insert(std::uint64_t hash) {
    if (hash == 0) {
        size_ += hasZero_ ? 0 : 1;
        hasZero_ = true;
        return;
    }
    std::size_t i = slotOf(hash);
    while (slots_[i] != 0) {
        if (slots_[i] == hash) return;
        if (++i == capacity_) i = 0;
    }
    slots_[i] = hash;
    ++size_;
}

bool DomainHashSet::contains(std::uint64_t hash) const {
    if (hash == 0) return hasZero_;
    if (capacity_ == 0) return false;
    std::size_t i = slotOf(hash);
    for (;;) {
        std::uint64_t slot = slots_[i];
        if (slot == hash) return true;
        if (slot == 0) return false;
        if (++i == capacity_) i = 0;
    }
}

void DomainHashSet::prefetch(std::uint64_t hash) const {
    if (capacity_ != 0) __builtin_prefetch(&slots_[slotOf(hash)]);
}

std::vector<std::uint64_t> DomainHashSet::sortedValues() const {
    std::vector<std::uint64_t> values;
    values.reserve(size_);
    if (hasZero_) values.push_back(0);
    for (std::size_t i = 0; i < capacity_; ++i) {
        if (slots_[i] != 0) values.push_back(slots_[i]);
    }
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace velmora
