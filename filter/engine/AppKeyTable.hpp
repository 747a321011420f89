#pragma once
// App keys filed for a lookup on every flow: one flat table of hashes probed in order, so that
// finding an app's rules costs one hash of its key and, almost always, one key comparison.

#include <cstdint>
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

    // The number of `key`, or npos when it is not in the table.
    std::uint32_t find(std::string_view key) const;

    std::size_t size() const { return keys_.size(); }
    std::size_t memoryBytes() const;

  private:
    static std::uint64_t hash(std::string_view key);

    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t number = npos;  // npos: empty
    };
    std::vector<std::string> keys_;
    std::vector<Slot> slots_;  // a power of two, at most half full
    std::size_t mask_ = 0;
};

}  // namespace velmora
