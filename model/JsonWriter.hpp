#pragma once
// Compact JSON text, written straight into a string: no document tree, keys in the order the
// caller writes them.
//
// The writer fills the string's storage through a pointer and asks for more room only when a
// piece does not fit, so a large value (a snapshot of a megabyte) costs one pass over its
// members and, with a good `expectedSize`, a single allocation.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "model/UUID.hpp"

namespace velmora::json {

class JsonWriter {
  public:
    // `expectedSize`: room to set aside at once (the text may still grow beyond it).
    explicit JsonWriter(std::size_t expectedSize = 0);

    void beginObject() { put('{'); }
    void endObject() { put('}'); }
    void beginArray() { put('['); }
    void endArray() { put(']'); }
    void separator() { put(','); }
    // Writes "key": (the key as a JSON string and the colon).
    void key(std::string_view name);
    // Writes "name": for a name that needs no escaping (a field or case name of the model),
    // without looking at its characters.
    void plainKey(std::string_view name) {
        char* at = room(name.size() + 3);
        *at++ = '"';
        std::memcpy(at, name.data(), name.size());
        at += name.size();
        *at++ = '"';
        *at++ = ':';
        next_ = at;
    }

    // N bytes of ready JSON text (a member's opening made when the coder is compiled).
    template <std::size_t N>
    [[gnu::always_inline]] void raw(const char* text) {
        std::memcpy(room(N), text, N);
        next_ += N;
    }

    // A JSON string. Bytes that are not valid UTF-8 are written as U+FFFD so that the output is
    // always valid JSON.
    void string(std::string_view text);
    // A JSON string for a text that needs no escaping (an enumeration case name).
    void plainString(std::string_view text) {
        char* at = room(text.size() + 2);
        *at++ = '"';
        std::memcpy(at, text.data(), text.size());
        at += text.size();
        *at++ = '"';
        next_ = at;
    }
    // The identifier's upper-case 36-character text as a JSON string.
    void uuid(const UUID& id) {
        char* at = room(38);
        *at = '"';
        id.writeText(at + 1);
        at[37] = '"';
        next_ = at + 38;
    }
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    // Shortest text that reads back to the same double. Returns false (writing nothing) for NaN
    // and the infinities, which JSON cannot hold.
    bool number(double value);
    void boolean(bool value) {
        if (value) {
            put(std::string_view("true"));
        } else {
            put(std::string_view("false"));
        }
    }

    std::size_t size() const { return static_cast<std::size_t>(next_ - begin_); }
    std::string take();

  private:
    // Room for `count` more bytes at the write position; the caller moves next_ past what it
    // writes.
    // Kept inline on purpose: these run for every byte or member of a large text.
    [[gnu::always_inline]] char* room(std::size_t count) {
        if (static_cast<std::size_t>(end_ - next_) < count) grow(count);
        return next_;
    }
    void grow(std::size_t count);
    [[gnu::always_inline]] void put(char c) {
        *room(1) = c;
        ++next_;
    }
    [[gnu::always_inline]] void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        next_ += text.size();
    }

    // out_'s size is its usable storage; [begin_, next_) holds the text written so far.
    std::string out_;
    char* begin_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace velmora::json
