#pragma once
// The preference store's in-memory twin, for tests and for runs without a settings file.

#include <map>
#include <vector>

#include "app/core/PreferenceStore.hpp"

namespace velmora {

class InMemoryPreferenceStore final : public PreferenceStore {
  public:
    // Defaults answer for keys that hold nothing; they are never written.
    void registerDefaults(const std::map<std::string, PreferenceValue>& defaults);

    std::optional<PreferenceValue> value(const std::string& key) const override;
    void set(const std::string& key, PreferenceValue value) override;
    void remove(const std::string& key) override;
    void observe(std::function<void(const std::string& key)> observer) override;

    bool contains(const std::string& key) const { return values_.count(key) != 0; }

  private:
    void changed(const std::string& key);

    std::map<std::string, PreferenceValue> defaults_;
    std::map<std::string, PreferenceValue> values_;
    std::vector<std::function<void(const std::string&)>> observers_;
};

}  // namespace velmora
