#include "filter/engine/AppKeyTable.hpp"

#include <cstring>

namespace velmora {

AppKeyTable::AppKeyTable(std::vector<std::string> keys) : keys_(std::move(keys)) {
    std::size_t capacity = 4;
    while (capacity < 2 * keys_.size()) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    for (std::uint32_t number = 0; number < keys_.size(); ++number) {
        const std::uint64_t h = hash(keys_[number]);
        std::size_t at = h & mask_;
        while (slots_[at].number != npos) at = (at + 1) & mask_;
        slots_[at] = Slot{h, number};
    }
}

std::uint32_t AppKeyTable::find(std::string_view key) const {
    if (keys_.empty()) return npos;
    const std::uint64_t h = hash(key);
    for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
        const Slot& slot = slots_[at];
        if (slot.number == npos) return npos;
        if (slot.hash == h && keys_[slot.number] == key) return slot.number;
    }
}

std::size_t AppKeyTable::memoryBytes() const {
    std::size_t bytes = slots_.capacity() * sizeof(Slot) + keys_.capacity() * sizeof(std::string);
    for (const std::string& key : keys_) {
        if (key.capacity() > std::string().capacity()) bytes += key.capacity() + 1;
    }
    return bytes;
}

// Eight bytes at a time, each word mixed by a multiplication: keys are short paths and
// package names, and a full hash of them has to cost far less than the decision it serves.
std::uint64_t AppKeyTable::hash(std::string_view key) {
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
    h ^= h >> 32;
    return h;
}

}  // namespace velmora
