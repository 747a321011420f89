// libFuzzer target: the DNS wire helpers on arbitrary bytes, as any local process can send them
// to the DNS proxy, and the address and host-name parsers on the same bytes read as text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "filter/engine/DNSWire.hpp"
#include "filter/engine/HostNames.hpp"
#include "filter/engine/IPAddress.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::span<const std::uint8_t> bytes(data, size);

    const auto question = DNSQuestion::parse(bytes);
    if (question) {
        check(question->questionEnd >= 17 && question->questionEnd <= size);
        const auto blocked = blockedResponse(bytes, *question);
        const std::size_t extra = question->qtype == 1 ? 16 : question->qtype == 28 ? 28 : 0;
        check(blocked.size() == question->questionEnd + extra);
        check(servfailResponse(bytes, question).size() == question->questionEnd);
    } else {
        check(servfailResponse(bytes, question).size() == (size < 12 ? 0 : 12));
    }
    for (const auto& text : parseAnswerAddresses(bytes)) {
        // Mapped IPv6 answers print as ::ffff:a.b.c.d and parse back as IPv4.
        const auto address = IPAddress::parse(text);
        check(address && IPAddress::parse(address->text()) == address);
    }
    std::size_t offset = size == 0 ? 0 : data[0];
    const std::size_t before = offset;
    if (readName(bytes, offset)) check(offset > before && offset <= size);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto address = IPAddress::parse(text)) {
        check(IPAddress::parse(address->text()) == address);
        check(address->matches(*address, address->bitCount() + (size % 8)));
    }
    if (const auto range = parseCIDR(text)) check(range->prefix <= range->address.bitCount());
    if (!normalizeHost(text).empty()) check(hostMatchesDomain(text, text));
    return 0;
}
