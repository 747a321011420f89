/*
 * Converts channel messages to length-prefixed frames and back. On the way out a message becomes a
 * JSON header behind two big-endian lengths, with the raw body last. On the way in, FrameDecoder
 * collects bytes in whatever pieces they arrive, waits until a whole frame is there, has
 * parseHeader judge its header and copies the rest out as the body. The first length counts
 * everything after itself, so a 20-byte header and a 10-byte body give 34 in a frame of 38 bytes.
 * Nothing here locks, so a decoder must be used by one thread at a time.
 */
#include "platform/channel/ChannelFrame.hpp"

#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

// What an idle decoder may keep of the room its last frames needed.
constexpr std::size_t kKeptCapacity = 256 * 1024;

void putBigEndian(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 24) & 0xff));
    out.push_back(static_cast<char>((value >> 16) & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
    out.push_back(static_cast<char>(value & 0xff));
}

std::uint32_t readBigEndian(const char* p) {
    // Goes through unsigned char because plain char may be signed: a byte of 0xff would otherwise
    // widen to 0xffffffff and spoil the higher bytes.
    auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

std::optional<std::uint64_t> unsignedMember(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A non-negative number built in code may be stored as signed, so both forms are accepted.
    // Negatives, fractions and other types give nullopt.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

}  // namespace

ChannelMessage ChannelMessage::call(std::string selector, std::optional<std::uint64_t> id,
                                    nlohmann::json args, std::string body) {
    ChannelMessage m;
    m.kind = Kind::call;
    m.selector = std::move(selector);
    m.id = id;
    m.args = std::move(args);
    m.body = std::move(body);
    return m;
}

ChannelMessage ChannelMessage::reply(std::uint64_t id, std::optional<nlohmann::json> value,
                                     std::string body) {
    ChannelMessage m;
    m.kind = Kind::reply;
    m.id = id;
    m.value = std::move(value);
    m.body = std::move(body);
    return m;
}

std::string encodeFrameHead(const ChannelMessage& message, std::size_t extra) {
    // Members in the order the channel's documentation writes them.
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    if (message.kind == ChannelMessage::Kind::call) {
        header["call"] = message.selector;
        if (message.id) header["id"] = *message.id;
        // Empty arguments are left out; parseHeader then keeps the default empty array, so the
        // receiver sees the same message.
        if (message.args.is_array() && !message.args.empty()) header["args"] = message.args;
    } else {
        header["reply"] = message.id.value_or(0);
        if (message.value) header["value"] = *message.value;
    }
    // dump() throws on a string that is not valid UTF-8, which is how a message can fail to
    // encode.
    const std::string text = header.dump();
    const std::size_t length = 4 + text.size() + message.body.size();
    // Compared as size_t, before the cast to 32 bits below could cut a larger value short.
    if (length > kMaxFrameLength) throw std::length_error("frame exceeds the channel's limit");

    std::string head;
    head.reserve(8 + text.size() + extra);
    putBigEndian(head, static_cast<std::uint32_t>(length));
    putBigEndian(head, static_cast<std::uint32_t>(text.size()));
    head += text;
    return head;
}

std::string encodeFrame(const ChannelMessage& message) {
    std::string frame = encodeFrameHead(message, message.body.size());
    frame += message.body;
    return frame;
}

std::optional<ChannelMessage> parseHeader(std::string_view text) {
    // Headers are flat: a deeply nested one is refused while it is read, before it can cost
    // memory or stack. Invalid UTF-8 is refused as well as malformed JSON.
    struct TooDeep {};
    nlohmann::json header;
    try {
        header = nlohmann::json::parse(
            text,
            [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                if (depth > kMaxHeaderDepth) throw TooDeep{};
                return true;
            },
            /*allow_exceptions=*/false);
    } catch (const TooDeep&) {
        return std::nullopt;
    }
    // With exceptions off, a syntax error yields a discarded value, which is not an object and so
    // is refused here too.
    if (!header.is_object()) return std::nullopt;

    const bool isCall = header.contains("call");
    const bool isReply = header.contains("reply");
    // Exactly one of the two must be present; a header with both or neither is refused.
    if (isCall == isReply) return std::nullopt;

    ChannelMessage m;
    if (isCall) {
        const auto& selector = header["call"];
        if (!selector.is_string() || selector.get_ref<const std::string&>().empty()) {
            return std::nullopt;
        }
        m.kind = ChannelMessage::Kind::call;
        m.selector = selector.get<std::string>();
        if (header.contains("id")) {
            m.id = unsignedMember(header["id"]);
            // An id that is present but unusable refuses the whole header, so it never passes for
            // a call that expects no reply.
            if (!m.id) return std::nullopt;
        }
        if (header.contains("args")) {
            if (!header["args"].is_array()) return std::nullopt;
            m.args = header["args"];
        }
    } else {
        m.kind = ChannelMessage::Kind::reply;
        m.id = unsignedMember(header["reply"]);
        if (!m.id) return std::nullopt;
        if (header.contains("value")) {
            const auto& value = header["value"];
            if (!value.is_string() && !value.is_number_integer()) return std::nullopt;
            m.value = value;
        }
    }
    return m;
}

// Yields at most one message per call, so the caller repeats it until needMore. The output is
// written only when the status is message.
FrameDecoder::Status FrameDecoder::next(ChannelMessage& out) {
    if (failed_) return Status::violation;
    const std::size_t available = buffer_.size() - consumed_;
    if (available < 4) return Status::needMore;

    const char* start = buffer_.data() + consumed_;
    const std::uint32_t length = readBigEndian(start);
    // Checked before the frame is buffered, so an oversized frame costs no memory.
    if (length > maxFrameLength_ || length < 4) {
        failed_ = true;
        return Status::violation;
    }
    if (available < 8) return Status::needMore;
    const std::uint32_t headerLength = readBigEndian(start + 4);
    // The length is at least 4 by now, so the subtraction cannot wrap.
    if (headerLength > length - 4) {
        failed_ = true;
        return Status::violation;
    }
    if (available < 4 + static_cast<std::size_t>(length)) return Status::needMore;

    auto message = parseHeader(std::string_view(start + 8, headerLength));
    if (!message) {
        failed_ = true;
        return Status::violation;
    }
    // Copied out before the buffer is trimmed below, since start points into it.
    message->body.assign(start + 8 + headerLength, length - 4 - headerLength);
    out = std::move(*message);

    consumed_ += 4 + static_cast<std::size_t>(length);
    // Drop consumed bytes once they dominate the buffer, keeping appends amortised.
    if (consumed_ == buffer_.size()) {
        // A large frame's room is given back rather than kept for the connection's lifetime.
        if (buffer_.capacity() > kKeptCapacity) {
            std::string().swap(buffer_);
        } else {
            buffer_.clear();
        }
        consumed_ = 0;
    } else if (consumed_ > 64 * 1024 && consumed_ * 2 > buffer_.size()) {
        // Moves fewer bytes than it frees: with 100 KiB consumed of 150 KiB, 50 KiB shift down;
        // with 100 KiB of 300 KiB nothing moves yet.
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    return Status::message;
}

}  // namespace velmora
