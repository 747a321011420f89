#pragma once
// Compact JSON text, written straight into a string: no document tree, keys in the order the
// caller writes them.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::json {

class JsonWriter {
  public:
    void beginObject() { out_.push_back('{'); }
    void endObject() { out_.push_back('}'); }
    void beginArray() { out_.push_back('['); }
    void endArray() { out_.push_back(']'); }
    void separator() { out_.push_back(','); }
    // Writes "key": (the key as a JSON string and the colon).
    void key(std::string_view name);

    // A JSON string. Bytes that are not valid UTF-8 are written as U+FFFD so that the output is
    // always valid JSON.
    void string(std::string_view text);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    // Shortest text that reads back to the same double. Returns false (writing nothing) for NaN
    // and the infinities, which JSON cannot hold.
    bool number(double value);
    void boolean(bool value) { out_.append(value ? "true" : "false"); }

    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

}  // namespace velmora::json
