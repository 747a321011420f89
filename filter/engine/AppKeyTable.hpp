#pragma once
// App keys filed for a lookup on every flow: one flat table of hashes probed in order, so that
// finding an app's rules costs one hash of its key and, almost always, one key comparison.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class AppKeyTable {
  public:
    static constexpr std::uint32_t npos = UINT32_MAX;

    AppKeyTable() = default;
    // The keys must differ from one another; a key's number is its position.
    explicit AppKeyTable(std::vector<std::string> keys);

    // The number of `key`, or npos when it is not in the table. Inline: it runs on every flow.
    std::uint32_t find(std::string_view key) const {
        if (keys_.empty()) return npos;
        const std::uint64_t h = hash(key);
        for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.number == npos) return npos;
            if (slot.hash == h && keys_[slot.number] == key) return slot.number;
        }
    }

    std::size_t size() const { return keys_.size(); }
    std::size_t memoryBytes() const;

  private:
    // Eight bytes at a time, each word mixed by a multiplication: keys are short paths and
    // package names, and their hash has to cost far less than the decision it serves.
    static std::uint64_t hash(std::string_view key) {
        constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
        std::uint64_t h = key.size() * kMultiplier;
        std::size_t i = 0;
        for (; i + 8 <= key.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, key.data() + i, 8);
            h = (h ^ word) * kMultiplier;
            h ^= h >> 29;
        }
        if (i < key.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, key.data() + i, key.size() - i);
            h = (h ^ word) * kMultiplier;
            h ^= h >> 29;
        }
        return h ^ (h >> 32);
    }

    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t number = npos;  // npos: empty
    };
    std::vector<std::string> keys_;
    std::vector<Slot> slots_;  // a power of two, at most half full
    std::size_t mask_ = 0;
};

}  // namespace velmora
