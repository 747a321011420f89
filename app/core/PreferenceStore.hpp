#pragma once
// The app's own preferences ("fw.*" and "vl.*" keys): a key-value store with registered
// defaults that tells its observers of every change. A value of another type than the one asked
// for reads as absent, so the registered default applies. The Qt face keeps them in QSettings;
// tests use the in-memory twin.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

using PreferenceValue = std::variant<bool, std::int64_t, double, std::string>;

class PreferenceStore {
  public:
    virtual ~PreferenceStore() = default;

    // The stored value of the key, else its registered default, else nothing.
    virtual std::optional<PreferenceValue> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, PreferenceValue value) = 0;
    virtual void remove(const std::string& key) = 0;
    // Called after every set or remove, with the key.
    virtual void observe(std::function<void(const std::string& key)> observer) = 0;

    // Typed reads: absent (nothing stored, no default, or another type) gives nothing.
    std::optional<bool> boolValue(const std::string& key) const { return typed<bool>(key); }
    std::optional<std::int64_t> intValue(const std::string& key) const {
        return typed<std::int64_t>(key);
    }
    std::optional<double> doubleValue(const std::string& key) const { return typed<double>(key); }
    std::optional<std::string> stringValue(const std::string& key) const {
        return typed<std::string>(key);
    }

  private:
    template <typename T>
    std::optional<T> typed(const std::string& key) const {
        auto stored = value(key);
        if (!stored) return std::nullopt;
        if (const T* v = std::get_if<T>(&*stored)) return *v;
        return std::nullopt;
    }
};

}  // namespace velmora
