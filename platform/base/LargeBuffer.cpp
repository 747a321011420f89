/*
 * Gets zeroed word arrays by one of two routes: below 2 MiB from the heap, cleared by hand, and
 * from there up as an anonymous mapping, which the kernel already delivers as zeros. mapped_
 * records the route, so that release() picks the matching call to give the memory back. Moves
 * carry pointer, count and mapped_ together for the same reason.
 */
#include "platform/base/LargeBuffer.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace velmora {
namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kCacheLine = 64;
}

LargeBuffer::LargeBuffer(std::size_t words) : count_(words) {
    if (words == 0) return;
    std::size_t bytes = words * sizeof(std::uint64_t);
    if (bytes < kHugePage) {
        // Cache-line aligned, so that a table's 64-byte buckets each sit in one line.
        std::size_t rounded = (bytes + kCacheLine - 1) / kCacheLine * kCacheLine;
        // aligned_alloc expects a multiple of the alignment, hence the rounding: 9 words are 72
        // bytes and become 128.
        words_ = static_cast<std::uint64_t*>(std::aligned_alloc(kCacheLine, rounded));
        if (!words_) throw std::bad_alloc();
        std::memset(words_, 0, rounded);
        return;
    }
    mapped_ = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory =
        ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    ::madvise(memory, mapped_, MADV_HUGEPAGE);  // a hint; ignored where unsupported
    words_ = static_cast<std::uint64_t*>(memory);
}

LargeBuffer::~LargeBuffer() {
    release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : words_(std::exchange(other.words_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        // The old block goes first, while mapped_ still describes it.
        release();
        words_ = std::exchange(other.words_, nullptr);
        count_ = std::exchange(other.count_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void LargeBuffer::release() {
    if (!words_) return;
    if (mapped_) {
        ::munmap(words_, mapped_);
    } else {
        std::free(words_);
    }
    words_ = nullptr;
}

}  // namespace velmora
