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
            if (slot.hash == h && same(keys_[slot.number], key)) return slot.number;
        }
    }

    std::size_t size() const { return keys_.size(); }
    std::size_t memoryBytes() const;

  private:
    // Eight bytes at a time, the last word overlapping the one before it, each word mixed by a
    // multiplication: keys are short paths and package names, and their hash has to cost far
    // less than the decision it serves.
    static std::uint64_t hash(std::string_view key) {
        constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
        std::uint64_t h = key.size() * kMultiplier;
        auto mix = [&h](std::uint64_t word) {
            h = (h ^ word) * kMultiplier;
            h ^= h >> 32;  // the high bits, which the multiplication mixed best, come down
        };
        if (key.size() < kWord) {
            std::uint64_t word = 0;
            for (char c : key) word = (word << 8) | static_cast<unsigned char>(c);
            mix(word);
        } else {
            for (std::size_t i = 0; i + kWord < key.size(); i += kWord) mix(wordAt(key, i));
            mix(wordAt(key, key.size() - kWord));
        }
        // A full mix at the end: keys that differ only in their last letters (App1, App2) must
        // still fall into different slots, which the low bits choose.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        return h ^ (h >> 33);
    }
    // Equal texts, compared a word at a time in the same way (no library call for a short key).
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        if (a.size() < kWord) return a == b;
        for (std::size_t i = 0; i + kWord < a.size(); i += kWord) {
            if (wordAt(a, i) != wordAt(b, i)) return false;
        }
        return wordAt(a, a.size() - kWord) == wordAt(b, b.size() - kWord);
    }
    static constexpr std::size_t kWord = sizeof(std::uint64_t);
    static std::uint64_t wordAt(std::string_view text, std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, kWord);
        return word;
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
