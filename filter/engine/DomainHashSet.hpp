#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/LargeBuffer.hpp"

namespace velmora {

// A set of 64-bit name hashes, each with up to eight tag bits (which lists hold the
// name), built once and then only read: an open-addressing table with linear probing at
// about two thirds load. A million names take about 13.5 bytes each, and a probe usually
// touches one cache line of hashes.
class DomainHashSet {
  public:
    DomainHashSet() = default;
    // Duplicates count once; every member gets tag bit 1.
    explicit DomainHashSet(const std::vector<std::uint64_t>& hashes);
    // An empty set with room for `entries` distinct hashes before it has to grow.
    static DomainHashSet withRoomFor(std::size_t entries);

    // Building: adds the hash or ORs `tags` into its tags; shrinkToFit() once done.
    void insert(std::uint64_t hash, std::uint8_t tags = 1);
    // Re-packs the table when far fewer hashes came than room was made for.
    void shrinkToFit();

    // The hash's tags, 0 when it is not a member.
    std::uint8_t tagsOf(std::uint64_t hash) const;
    bool contains(std::uint64_t hash) const { return tagsOf(hash) != 0; }
    // Asks the processor to fetch the slot `hash` starts at, before a probe needs it.
    void prefetch(std::uint64_t hash) const;

    // A small filter in front of the table (one byte per member): mayContain() is false
    // for most hashes that are not members and never for a member, so a lookup of a name
    // on no list touches only the filter's few megabytes, not the table. Built by
    // buildFilter() once the set is complete; without it mayContain() is always true.
    void buildFilter();
    bool mayContain(std::uint64_t hash) const;
    void prefetchFilter(std::uint64_t hash) const;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Bytes held by the table.
    std::size_t memoryBytes() const { return slots_.bytes() + tags_.bytes() + filter_.bytes(); }
    // Calls visit(hash, tags) for every member, in no particular order.
    template <class Visit>
    void forEach(Visit visit) const {
        if (hasZero_) visit(std::uint64_t{0}, zeroTags_);
        for (std::size_t i = 0; i < capacity_; ++i) {
            if (slots_.data()[i] != 0) visit(slots_.data()[i], tagAt(i));
        }
    }
    // The members in ascending order (for comparisons and tests).
    std::vector<std::uint64_t> sortedValues() const;

    friend bool operator==(const DomainHashSet& a, const DomainHashSet& b) {
        return a.sortedValues() == b.sortedValues();
    }

  private:
    std::size_t slotOf(std::uint64_t hash) const;
    void rehash(std::size_t capacity);
    std::uint8_t& tagAt(std::size_t i) const {
        return reinterpret_cast<std::uint8_t*>(tags_.data())[i];
    }
    static std::size_t capacityFor(std::size_t entries) { return entries + entries / 2 + 1; }

    LargeBuffer slots_;   // 0 marks an empty slot
    LargeBuffer tags_;    // one byte per slot
    LargeBuffer filter_;  // blocks of 512 bits, see buildFilter()
    std::size_t filterBlocks_ = 0;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    bool hasZero_ = false;  // the hash 0 itself, which cannot sit in a slot
    std::uint8_t zeroTags_ = 0;
};

}  // namespace velmora
