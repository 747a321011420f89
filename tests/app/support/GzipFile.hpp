#pragma once
// gzip files made by the tests: a deflated body in a framing the test chooses (flags, name,
// comment, extra field, and a trailer that may lie about the size or the CRC).

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::testing {

// The raw DEFLATE stream of `text`.
inline std::string deflateRaw(std::string_view text, int level = 6) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct GzipOptions {
    std::uint8_t method = 8;
    std::uint8_t flags = 0;        // the flags byte as written; fields below are added by it
    std::string extra{};           // with flag 4
    std::string name{};            // with flag 8 (a zero byte follows unless nameUnterminated)
    bool nameUnterminated = false;
    std::string comment{};           // with flag 16
    std::int64_t announcedSizeDelta = 0;  // added to the true size in the trailer
    std::uint32_t crcXor = 0;              // flips CRC bits in the trailer
};

inline void putLE32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A gzip file of `body` (already deflated) for the inflated `text`.
inline std::string gzipFramed(std::string_view text, std::string_view body,
                              const GzipOptions& options = {}) {
    std::string out = {'\x1f', '\x8b', static_cast<char>(options.method),
                       static_cast<char>(options.flags), 0, 0, 0, 0, 0, 3};
    if (options.flags & 4) {
        out.push_back(static_cast<char>(options.extra.size() & 0xff));
        out.push_back(static_cast<char>(options.extra.size() >> 8));
        out += options.extra;
    }
    if (options.flags & 8) {
        out += options.name;
        if (!options.nameUnterminated) out.push_back('\0');
    }
    if (options.flags & 16) {
        out += options.comment;
        out.push_back('\0');
    }
    if (options.flags & 2) out += std::string("\0\0", 2);
    out += body;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    putLE32(out, crc ^ options.crcXor);
    putLE32(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(text.size()) +
                                            options.announcedSizeDelta));
    return out;
}

inline std::string gzipText(std::string_view text, const GzipOptions& options = {}) {
    return gzipFramed(text, deflateRaw(text), options);
}

}  // namespace velmora::testing
