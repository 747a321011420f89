#pragma once
// The frames of the control channel: L (4 bytes, big-endian), H (4 bytes, big-endian), a JSON
// header of H bytes and a body of L - 4 - H raw bytes. Data values travel only as the body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora {

// The largest L a receiver accepts.
inline constexpr std::uint32_t kMaxFrameLength = 64u * 1024u * 1024u;

// Headers nest no deeper than this (an object holding the arguments' list and its values).
inline constexpr int kMaxHeaderDepth = 8;

// One message of either protocol, as the header and body of one frame.
struct ChannelMessage {
    enum class Kind { call, reply };
    Kind kind = Kind::call;
    std::string selector;             // calls only
    std::optional<std::uint64_t> id;  // a call that expects a reply, or the call a reply answers
    nlohmann::json args = nlohmann::json::array();  // calls only: the arguments that are not data
    std::optional<nlohmann::json> value;            // replies only: a string or integer reply
    std::string body;                               // the one data value, possibly empty

    static ChannelMessage call(std::string selector, std::optional<std::uint64_t> id,
                               nlohmann::json args = nlohmann::json::array(),
                               std::string body = {});
    static ChannelMessage reply(std::uint64_t id, std::optional<nlohmann::json> value,
                                std::string body = {});
};

// The whole frame for a message. Throws std::length_error when it would exceed
// kMaxFrameLength and nlohmann::json::exception when the header cannot be encoded.
std::string encodeFrame(const ChannelMessage& message);
// The frame up to its body (the two lengths and the header), with room reserved for `extra`
// more bytes; the frame is this followed by message.body. Throws as encodeFrame does.
std::string encodeFrameHead(const ChannelMessage& message, std::size_t extra = 0);

// Reads the header of a frame into a message; nullopt when it is not of the channel's form.
std::optional<ChannelMessage> parseHeader(std::string_view header);

// Cuts a byte stream into messages. After a violation it stays failed: the receiver closes
// the connection.
class FrameDecoder {
  public:
    enum class Status { needMore, message, violation };

    explicit FrameDecoder(std::uint32_t maxFrameLength = kMaxFrameLength)
        : maxFrameLength_(maxFrameLength) {}

    void append(std::string_view bytes) { buffer_.append(bytes.data(), bytes.size()); }

    // The next complete message, needMore while a frame is incomplete, or violation.
    Status next(ChannelMessage& out);

    bool failed() const { return failed_; }
    std::size_t buffered() const { return buffer_.size() - consumed_; }

  private:
    std::uint32_t maxFrameLength_;
    std::string buffer_;
    std::size_t consumed_ = 0;
    bool failed_ = false;
};

}  // namespace velmora
