#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// A read-only set of 64-bit name hashes, built once: an open-addressing table of the
// hashes themselves with linear probing at about two thirds load, so a list of a million
// names takes about 12 bytes per name and a probe usually touches one cache line.
class DomainHashSet {
  public:
    DomainHashSet() = default;
    // Duplicates count once.
    explicit DomainHashSet(const std::vector<std::uint64_t>& hashes);

    bool contains(std::uint64_t hash) const;
    // Asks the processor to fetch the slot `hash` starts at, before contains() needs it.
    void prefetch(std::uint64_t hash) const;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Bytes held by the table.
    std::size_t memoryBytes() const { return capacity_ * sizeof(std::uint64_t); }
    // The members in ascending order (for comparisons and tests).
    std::vector<std::uint64_t> sortedValues() const;

    friend bool operator==(const DomainHashSet& a, const DomainHashSet& b) {
        return a.sortedValues() == b.sortedValues();
    }

  private:
    std::size_t slotOf(std::uint64_t hash) const;
    void insert(std::uint64_t hash);

    std::unique_ptr<std::uint64_t[]> slots_;  // 0 marks an empty slot
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    bool hasZero_ = false;  // the hash 0 itself, which cannot sit in a slot
};

}  // namespace velmora
