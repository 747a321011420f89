/*
 * Builds the hash table once from the whole key list and estimates the memory it holds.
 */
#include "filter/engine/AppKeyTable.hpp"

namespace velmora {

AppKeyTable::AppKeyTable(std::vector<std::string> keys) : keys_(std::move(keys)) {
    // Five keys give 16 slots (4, 8, 16). At least half stay empty, so every probe, here and in
    // find, ends; the power of two lets the mask wrap positions.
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

std::size_t AppKeyTable::memoryBytes() const {
    std::size_t bytes = slots_.capacity() * sizeof(Slot) + keys_.capacity() * sizeof(std::string);
    for (const std::string& key : keys_) {
        // Short strings live inside the string object, already counted above.
        if (key.capacity() > std::string().capacity()) bytes += key.capacity() + 1;
    }
    return bytes;
}

}  // namespace velmora
