// libFuzzer target: the control channel's frame decoder on arbitrary bytes, fed in two pieces.
// Every message it accepts must survive a second trip through the encoder and decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/channel/ChannelFrame.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmora::ChannelMessage;
    using velmora::FrameDecoder;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);

    // A small limit keeps the fuzzer's memory low and still exercises the length checks.
    FrameDecoder decoder(1 << 20);
    for (std::string_view piece : {input.substr(0, split), input.substr(split)}) {
        decoder.append(piece);
        ChannelMessage message;
        while (decoder.next(message) == FrameDecoder::Status::message) {
            FrameDecoder again;
            again.append(velmora::encodeFrame(message));
            ChannelMessage copy;
            check(again.next(copy) == FrameDecoder::Status::message);
            check(copy.kind == message.kind && copy.selector == message.selector &&
                  copy.id == message.id && copy.body == message.body &&
                  copy.value == message.value);
        }
    }
    return 0;
}
