#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The system's dynamic network configuration as a read-only key-value store. Keys are texts
// such as "State:/Network/Global/IPv4"; values are dictionaries (JSON objects), lists and texts.
namespace velmora {

using StoreValue = nlohmann::json;

class DynamicStore {
  public:
    virtual ~DynamicStore() = default;
    // The value under the key; nothing when there is none.
    virtual std::optional<StoreValue> copyValue(std::string_view key) = 0;
    // The keys matching a regular expression (the whole key must match), in the store's order;
    // nothing when the list cannot be read.
    virtual std::optional<std::vector<std::string>> copyKeyList(std::string_view pattern) = 0;
};

// Keys and values in the order they were set.
using StoreEntries = std::vector<std::pair<std::string, StoreValue>>;

// The keys of `entries` that match `pattern` in full; nothing for a pattern that is not a valid
// regular expression.
std::optional<std::vector<std::string>> matchingKeys(const StoreEntries& entries,
                                                     std::string_view pattern);

class InMemoryDynamicStore final : public DynamicStore {
  public:
    void set(const std::string& key, StoreValue value);  // a new key goes last
    void remove(const std::string& key);
    void clear();
    void failKeyLists(bool fail);  // makes copyKeyList fail, as an unreadable store would

    std::optional<StoreValue> copyValue(std::string_view key) override;
    std::optional<std::vector<std::string>> copyKeyList(std::string_view pattern) override;

  private:
    std::mutex mutex_;
    StoreEntries entries_;
    bool failKeyLists_ = false;
};

}  // namespace velmora
