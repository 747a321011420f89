/*
 * Pins the byte layout of a channel frame from both sides. The encoder's output is compared with
 * frames put together by hand, and the decoder is fed both encoder output cut into pieces and
 * malformed bytes. A frame is a four-byte big-endian length L, a four-byte big-endian header
 * length H, a JSON header of H bytes and a raw body filling the rest. The hand-made frames do not
 * depend on the encoder, so a layout error made alike in encoder and decoder would still show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/channel/ChannelFrame.hpp"

namespace velmora {
namespace {

// The braced list builds a string of exactly four characters, so zero bytes are kept instead of
// ending it: 1025 becomes 00 00 04 01.
std::string bigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// L counts the H field, the header and the body, but not its own four bytes. For the header
// {"reply":2} with body "{}", H is 11 and L is 4 + 11 + 2 = 17. Nothing is validated here, so the
// violation cases can use it for bad headers too.
std::string rawFrame(const std::string& header, const std::string& body) {
    return bigEndian(static_cast<std::uint32_t>(4 + header.size() + body.size())) +
           bigEndian(static_cast<std::uint32_t>(header.size())) + header + body;
}

TEST(ChannelFrame, WritesTheDocumentedBytes) {
    // With no arguments the "args" key is left out altogether, not written as an empty list.
    EXPECT_EQ(encodeFrame(ChannelMessage::call("fetchSnapshot:", 2)),
              rawFrame(R"({"call":"fetchSnapshot:","id":2})", ""));
    EXPECT_EQ(encodeFrame(ChannelMessage::reply(3, nlohmann::json("1.0"))),
              rawFrame(R"({"reply":3,"value":"1.0"})", ""));
    EXPECT_EQ(encodeFrame(ChannelMessage::call("installBlocklist:version:text:reply:", 9,
                                               {"ads_trackers", 7}, "a.example\n")),
              rawFrame(R"({"call":"installBlocklist:version:text:reply:","id":9,)"
                       R"("args":["ads_trackers",7]})",
                       "a.example\n"));
    // A reply without a value has no "value" key, and its body follows the header as raw bytes
    // even when it looks like JSON.
    EXPECT_EQ(encodeFrame(ChannelMessage::reply(2, std::nullopt, "{}")),
              rawFrame(R"({"reply":2})", "{}"));
}

TEST(ChannelFrame, RoundTripsEveryShapeWhateverTheChunking) {
    // Covers calls with and without an id, the largest 64-bit reply id, and a body holding a zero
    // byte and a byte that is not valid UTF-8. That body gives its length of 8 explicitly, since a
    // plain literal would stop at the zero.
    const std::vector<ChannelMessage> messages = {
        ChannelMessage::call("register:", 1),
        ChannelMessage::call("answerPrompt:", std::nullopt, nlohmann::json::array(),
                             R"({"promptID":"X"})"),
        ChannelMessage::call("dismissPrompt:", std::nullopt,
                             {"7C9E6679-7425-40DE-944B-E07FC1F90AE7"}),
        ChannelMessage::reply(1, nlohmann::json("1.0")),
        ChannelMessage::reply(18446744073709551615ull, nlohmann::json(1234)),
        ChannelMessage::reply(4, std::nullopt, std::string("bin\0ary\xff", 8)),
        ChannelMessage::reply(5, std::nullopt, ""),
    };
    std::string stream;
    for (const auto& m : messages) stream += encodeFrame(m);

    // Size 1 splits every field, size 7 ends the first append one byte short of the two length
    // fields, and the full size delivers all frames in one append.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        FrameDecoder decoder;
        std::vector<ChannelMessage> got;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            decoder.append(std::string_view(stream).substr(at, chunk));
            ChannelMessage m;
            FrameDecoder::Status status;
            while ((status = decoder.next(m)) == FrameDecoder::Status::message) got.push_back(m);
            // Draining must end in needMore, including when a chunk stops exactly at a frame
            // boundary; violation would also leave the loop above.
            ASSERT_EQ(status, FrameDecoder::Status::needMore);
        }
        ASSERT_EQ(got.size(), messages.size()) << "chunk " << chunk;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, messages[i].kind);
            EXPECT_EQ(got[i].selector, messages[i].selector);
            EXPECT_EQ(got[i].id, messages[i].id);
            EXPECT_EQ(got[i].args, messages[i].args);
            EXPECT_EQ(got[i].value, messages[i].value);
            EXPECT_EQ(got[i].body, messages[i].body);
        }
        EXPECT_EQ(decoder.buffered(), 0u);
    }
}

TEST(ChannelFrame, ViolationsFailTheDecoderForGood) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each row breaks one rule. In "H above L-4", L is 10, which leaves 6 bytes after H, yet H
    // claims 7. The UTF-8 row uses an ordinary literal because a raw one would not turn \xc3 into
    // a byte; 0x28 cannot continue the sequence that 0xc3 opens.
    const std::vector<Case> cases = {
        {"L above 64 MiB", bigEndian(kMaxFrameLength + 1)},
        {"L below 4", bigEndian(3) + "abc"},
        {"H above L-4", bigEndian(10) + bigEndian(7) + "{}    "},
        {"header not JSON", rawFrame("{call", "")},
        {"header an array", rawFrame(R"(["call"])", "")},
        {"call and reply", rawFrame(R"({"call":"register:","reply":1})", "")},
        {"neither call nor reply", rawFrame(R"({"id":1})", "")},
        {"selector not a string", rawFrame(R"({"call":5})", "")},
        {"empty selector", rawFrame(R"({"call":""})", "")},
        {"negative id", rawFrame(R"({"call":"register:","id":-1})", "")},
        {"fractional id", rawFrame(R"({"call":"register:","id":1.5})", "")},
        {"args not a list", rawFrame(R"({"call":"register:","args":{}})", "")},
        {"reply id a string", rawFrame(R"({"reply":"1"})", "")},
        {"value an object", rawFrame(R"({"reply":1,"value":{}})", "")},
        {"invalid UTF-8", rawFrame("{\"call\":\"\xc3\x28\"}", "")},
        {"nested too deep", rawFrame(R"({"call":"x:","args":[[[[[[[[[[1]]]]]]]]]]})", "")},
    };
    for (const auto& c : cases) {
        FrameDecoder decoder;
        decoder.append(c.bytes);
        ChannelMessage m;
        EXPECT_EQ(decoder.next(m), FrameDecoder::Status::violation) << c.name;
        // A well-formed frame after the bad one must not revive the decoder: once the framing is
        // lost, there is no telling where the next frame starts.
        decoder.append(encodeFrame(ChannelMessage::call("register:", 1)));
        EXPECT_EQ(decoder.next(m), FrameDecoder::Status::violation) << c.name;
    }
}

TEST(ChannelFrame, OversizedLengthIsRefusedBeforeTheBodyArrives) {
    FrameDecoder decoder(1024);
    // Only the four length bytes are supplied, so the refusal has to come from L alone, one above
    // the limit of 1024 given to this decoder.
    decoder.append(bigEndian(1025));
    ChannelMessage m;
    EXPECT_EQ(decoder.next(m), FrameDecoder::Status::violation);

    FrameDecoder truncated;
    const std::string frame = encodeFrame(ChannelMessage::reply(1, std::nullopt, "body"));
    // One missing body byte is not an error, merely an incomplete frame.
    truncated.append(std::string_view(frame).substr(0, frame.size() - 1));
    EXPECT_EQ(truncated.next(m), FrameDecoder::Status::needMore);
}

TEST(ChannelFrame, RefusesToEncodeBeyondTheLimit) {
    // The body alone already equals the limit, so the H field and the header push L over it.
    EXPECT_THROW(
        encodeFrame(ChannelMessage::reply(1, std::nullopt, std::string(kMaxFrameLength, 'x'))),
        std::length_error);
}

}  // namespace
}  // namespace velmora
