#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/LargeBuffer.hpp"

namespace velmora {

// 64-bit FNV-1a of the name's bytes, exactly as given: what the set holds of a name. Inline,
// since a lookup hashes every parent domain of the name it is asked for.
inline constexpr std::uint64_t kFNVBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFNVPrime = 0x100000001b3ULL;
inline std::uint64_t domainHash(std::string_view name) {
    std::uint64_t hash = kFNVBasis;
#pragma GCC unroll 4
    for (unsigned char byte : name) hash = (hash ^ byte) * kFNVPrime;
    return hash;
}

// A set of 64-bit name hashes, each with up to eight tag bits (which lists hold the
// name), built once and then only read. An open-addressing table of 64-byte buckets, one
// cache line each: seven hashes and their seven tag bytes side by side, so a probe
// usually costs one memory fetch, and a lookup can start the fetches of all its
// candidate names before it waits on the first. In front of the buckets sits a Bloom
// filter of one word per bucket (a ninth of the memory, so it mostly stays in the
// processor's cache; a probe tests its bits with one load): a name that is no member is
// nearly always turned away there without its bucket being fetched from memory. A million
// names take about 15 bytes each.
class DomainHashSet {
  public:
    DomainHashSet() = default;
    // Duplicates count once; every member gets tag bit 1.
    explicit DomainHashSet(const std::vector<std::uint64_t>& hashes);
    // An empty set with room for `entries` distinct hashes before it has to grow.
    static DomainHashSet withRoomFor(std::size_t entries);

    // Building: adds the hash or ORs `tags` (not 0) into its tags; shrinkToFit() once done.
    void insert(std::uint64_t hash, std::uint8_t tags = 1);
    // Re-packs the table when far fewer hashes came than room was made for.
    void shrinkToFit();

    // The hash's tags, 0 when it is not a member.
    std::uint8_t tagsOf(std::uint64_t hash) const;
    bool contains(std::uint64_t hash) const { return tagsOf(hash) != 0; }
    // The tags of `count` hashes into tags[0..count): the fetches of all their buckets are
    // started before the first is waited on, so the memory latencies overlap.
    void tagsOf(const std::uint64_t* hashes, std::size_t count, std::uint8_t* tags) const;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Bytes held by the buckets, and by the filter in front of them.
    std::size_t memoryBytes() const { return words_.bytes(); }
    std::size_t filterBytes() const { return filter_.bytes(); }
    // Calls visit(hash, tags) for every member, in no particular order.
    template <class Visit>
    void forEach(Visit visit) const {
        for (std::size_t b = 0; b < buckets_; ++b) {
            const std::uint64_t* bucket = bucketAt(b);
            for (unsigned k = 0; k < kSlots; ++k) {
                if (std::uint8_t tags = tagOf(bucket, k)) visit(bucket[k], tags);
            }
        }
    }
    // The members in ascending order (for comparisons and tests).
    std::vector<std::uint64_t> sortedValues() const;

    friend bool operator==(const DomainHashSet& a, const DomainHashSet& b) {
        return a.sortedValues() == b.sortedValues();
    }

  private:
    // A bucket is eight words: seven hashes, then their tag bytes (0: the slot is free)
    // with the top byte marking a bucket that some hash had to pass on its way to a
    // later one; a probe that finds no such mark can stop there.
    static constexpr unsigned kSlots = 7;
    static constexpr unsigned kWords = 8;
    static constexpr std::uint64_t kPassed = std::uint64_t{0x80} << 56;

    static std::uint8_t tagOf(const std::uint64_t* bucket, unsigned k) {
        return static_cast<std::uint8_t>(bucket[kSlots] >> (8 * k));
    }
    std::uint64_t* bucketAt(std::size_t b) const { return words_.data() + b * kWords; }
    std::size_t homeOf(std::uint64_t mixed) const;
    // The filter: one word per bucket, in which each hash whose home the bucket is sets
    // kFilterBits bits chosen by its mixed hash; a hash whose bits are not all set in its
    // home's word is no member.
    static constexpr unsigned kFilterBits = 5;
    static std::uint64_t filterBitsOf(std::uint64_t mixed);
    std::uint8_t tagsFrom(std::size_t b, std::uint64_t hash) const;
    static std::uint8_t tagsIn(const std::uint64_t* bucket, std::uint64_t hash);
    void rehash(std::size_t buckets);
    // Buckets for `entries` hashes at about 70% of the slots.
    static std::size_t bucketsFor(std::size_t entries) { return (entries * 10 + 48) / 49; }

    LargeBuffer words_;
    LargeBuffer filter_;
    std::size_t buckets_ = 0;
    std::size_t size_ = 0;
};

}  // namespace velmora
