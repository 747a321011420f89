#pragma once
// The shared JSON encoder and decoder of both deliverables.
//
//   std::string text = velmora::json::encode(policy);            // compact, keys in declared order
//   auto policy = velmora::json::decode<velmora::Policy>(text);   // throws
//   velmora::json::DecodeError auto maybe = velmora::json::tryDecode<velmora::FilterCommand>(text);
//   // std::nullopt on failure
//
// encode throws velmora::json::EncodeError for a value JSON cannot hold (a non-finite number).
// decode throws velmora::json::DecodeError (kind, path of the member at fault, description) for
// text that is not JSON, is nested deeper than kMaxNestingDepth, or does not match the type.
// Both keep no state that changes what they write or read, and may be called from any thread
// at once.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/AppIdentity.hpp"
#include "model/Command.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/DNS.hpp"
#include "model/FirewallRule.hpp"
#include "model/History.hpp"
#include "model/JsonCoding.hpp"
#include "model/JsonDirectReader.hpp"
#include "model/NetworkProfile.hpp"
#include "model/ObservedState.hpp"
#include "model/Policy.hpp"
#include "model/Prompt.hpp"
#include "model/Settings.hpp"
#include "model/Snapshot.hpp"

namespace velmora::json {

template <class T>
std::string encode(const T& value) {
    // The previous text of the same type is a good guess of this one's size (a snapshot is much
    // like the one before): room for it and a little more is set aside at once, so the text is
    // not copied as it grows. The guess changes nothing in the text.
    static std::atomic<std::size_t> previousSize{0};
    const std::size_t guess = previousSize.load(std::memory_order_relaxed);
    JsonWriter writer(guess + guess / 16);
    detail::writeValue(writer, value, CodingPath{});
    previousSize.store(writer.size(), std::memory_order_relaxed);
    return writer.take();
}

template <class T>
T decode(std::string_view text) {
    // The quick reader first; whatever it does not read plainly, the strict reader reads again
    // and judges (see model/JsonDirectReader.hpp).
    {
        T value{};
        if (detail::direct::readDocument(text, value)) return value;
    }
    detail::Document document = detail::parseDocument(text);
    T value{};
    detail::readValue(document, value, CodingPath{});
    return value;
}

// encode without exceptions: std::nullopt when the value cannot be written; the reason goes to
// `error` when one is given.
template <class T>
std::optional<std::string> tryEncode(const T& value, std::string* error = nullptr) {
    try {
        return encode(value);
    } catch (const EncodeError& failure) {
        if (error) *error = failure.what();
        return std::nullopt;
    }
}

// decode without exceptions: std::nullopt when the text does not read as T; the reason goes to
// `error` when one is given.
template <class T>
std::optional<T> tryDecode(std::string_view text, std::string* error = nullptr) {
    try {
        return decode<T>(text);
    } catch (const DecodeError& failure) {
        if (error) *error = failure.what();
        return std::nullopt;
    }
}

// The process-wide coders as objects, for code that passes a coder around. They have no
// settings: dates are always seconds since 1970 and output is always compact.
struct JSONEncoder {
    template <class T>
    std::string encode(const T& value) const {
        return json::encode(value);
    }
};

struct JSONDecoder {
    template <class T>
    T decode(std::string_view text) const {
        return json::decode<T>(text);
    }
};

inline const JSONEncoder& sharedJSONEncoder() {
    static const JSONEncoder encoder;
    return encoder;
}

inline const JSONDecoder& sharedJSONDecoder() {
    static const JSONDecoder decoder;
    return decoder;
}

// The model's own types are coded by instances compiled once into the model library, so that a
// file that encodes a snapshot does not compile the whole coder again.
#define VELMORA_JSON_TYPES_CONFIGURATION(X)                                              \
    X(RemoteMatch)                                                                       \
    X(PortMatch)                                                                         \
    X(FirewallRule) X(AppIdentity) X(FirewallSettings) X(NetworkProfile) X(KnownNetwork) \
        X(NetworkStatus) X(DomainEntry) X(DNSSettings) X(DNSListInfo) X(Policy)          \
            X(std::vector<FirewallRule>) X(std::vector<AppProfile>) X(std::vector<DNSListInfo>)
#define VELMORA_JSON_TYPES_OBSERVED(X)                                             \
    X(DNSStatus)                                                                   \
    X(DNSEvent)                                                                    \
    X(ConnectionRecord) X(VPNStatus) X(Counters) X(AppProfile) X(VelmoraComponent) \
        X(FilterSnapshot) X(LiveDelta)
#define VELMORA_JSON_TYPES_MESSAGES(X)                                            \
    X(PromptRequest)                                                              \
    X(PromptDecision)                                                             \
    X(FilterCommand) X(CommandResult) X(HistoryQuery) X(HistoryEvent) X(AppTotal) \
        X(DestinationTotal) X(HistoryResult)

#define VELMORA_JSON_EXTERN(T)                       \
    extern template std::string encode<T>(const T&); \
    extern template T decode<T>(std::string_view);
VELMORA_JSON_TYPES_CONFIGURATION(VELMORA_JSON_EXTERN)
VELMORA_JSON_TYPES_OBSERVED(VELMORA_JSON_EXTERN)
VELMORA_JSON_TYPES_MESSAGES(VELMORA_JSON_EXTERN)
#undef VELMORA_JSON_EXTERN

// In the model library's sources: compiles the coder instances of one of the groups above.
#define VELMORA_JSON_INSTANTIATE(Group) \
    namespace velmora::json {           \
    Group(VELMORA_JSON_INSTANCE)        \
    }
#define VELMORA_JSON_INSTANCE(T)              \
    template std::string encode<T>(const T&); \
    template T decode<T>(std::string_view);

}  // namespace velmora::json
