#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// A zero-filled, cache-line aligned array of 64-bit words for large lookup tables; large
// ones are taken straight from the kernel and backed by huge pages where the system
// offers them, so that random probes into tens of megabytes do not pay a page-table walk
// each.
class LargeBuffer {
  public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t words);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    std::uint64_t* data() const { return words_; }
    std::size_t size() const { return count_; }
    std::size_t bytes() const { return count_ * sizeof(std::uint64_t); }

  private:
    void release();

    std::uint64_t* words_ = nullptr;
    std::size_t count_ = 0;
    std::size_t mapped_ = 0;  // bytes mapped, 0 when the words came from the heap
};

}  // namespace velmora
