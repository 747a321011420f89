#include "app/core/BlocklistUnpacking.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

namespace velmora {
namespace {

constexpr unsigned char kFlagHeaderCRC = 2;
constexpr unsigned char kFlagExtra = 4;
constexpr unsigned char kFlagName = 8;
constexpr unsigned char kFlagComment = 16;
// DEFLATE cannot expand by more than about 1032 to 1; the output buffer starts no larger than
// that bound, so a small file that announces a huge size reserves little.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::uint8_t byteAt(std::string_view data, std::size_t i) {
    return static_cast<std::uint8_t>(data[i]);
}

// The offset just past the first zero byte at or after `from`; past the end when none.
std::size_t afterZeroByte(std::string_view data, std::size_t from) {
    while (from < data.size() && data[from] != '\0') ++from;
    return from + 1;
}

// Inflates the raw DEFLATE stream in `body`. Stops and refuses as soon as the output passes
// `announced` bytes, so a body that inflates to more than its trailer says (a decompression
// bomb) costs at most one byte more than the announced size.
std::optional<std::string> inflateRaw(std::string_view body, std::uint64_t announced) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    const std::uint64_t cap = announced + 1;  // one byte more shows a longer stream
    std::string out;
    out.resize(static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min(cap, body.size() * kMaxDeflateRatio + 64))));

    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    std::size_t inputLeft = body.size();
    std::uint64_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= cap) return std::nullopt;  // more than announced
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, out.size() * 2)));
        }
        const uInt inChunk = static_cast<uInt>(std::min<std::size_t>(inputLeft, 1u << 30));
        const uInt outChunk =
            static_cast<uInt>(std::min<std::uint64_t>(out.size() - produced, 1u << 30));
        stream.avail_in = inChunk;
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = outChunk;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        inputLeft -= inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) return std::nullopt;  // bad data, or a stream cut short (Z_BUF_ERROR)
        if (produced > announced) return std::nullopt;
    }
    if (produced > announced) return std::nullopt;
    out.resize(static_cast<std::size_t>(produced));
    return out;
}

}  // namespace

std::optional<std::string> decompressList(std::string_view file, std::uint64_t limit) {
    const std::size_t n = file.size();
    if (n < 18 || byteAt(file, 0) != 0x1f || byteAt(file, 1) != 0x8b || byteAt(file, 2) != 8) {
        return std::nullopt;
    }
    const std::uint8_t flags = byteAt(file, 3);
    std::size_t position = 10;
    if (flags & kFlagExtra) {
        position = 12 + (byteAt(file, 10) | (std::size_t{byteAt(file, 11)} << 8));
    }
    if (flags & kFlagName) position = afterZeroByte(file, position);
    if (flags & kFlagComment) position = afterZeroByte(file, position);
    if (flags & kFlagHeaderCRC) position += 2;

    const std::size_t trailer = n - 8;
    if (position >= trailer) return std::nullopt;  // no body byte

    const std::uint32_t announced = std::uint32_t{byteAt(file, n - 4)} |
                                    (std::uint32_t{byteAt(file, n - 3)} << 8) |
                                    (std::uint32_t{byteAt(file, n - 2)} << 16) |
                                    (std::uint32_t{byteAt(file, n - 1)} << 24);
    if (announced > limit) return std::nullopt;

    // The inflated length must equal the announced one exactly; since the inflating stops
    // above the announced size, "modulo 2^32" can only ever mean the length itself.
    auto text = inflateRaw(file.substr(position, trailer - position), announced);
    if (!text || text->size() != announced) return std::nullopt;
    return text;
}

}  // namespace velmora
