#pragma once
// Opening the app when the user logs in. On Linux it is an XDG autostart entry of the user;
// tests use the in-memory twin, which can be told to refuse.

#include <optional>
#include <string>

namespace velmora {

class LoginItem {
  public:
    virtual ~LoginItem() = default;
    // Whether the app opens at login now.
    virtual bool enabled() const = 0;
    // Turns it on or off; nothing on success, the reason shown to the user otherwise.
    virtual std::optional<std::string> setEnabled(bool enabled) = 0;
};

class InMemoryLoginItem final : public LoginItem {
  public:
    bool enabled() const override { return enabled_; }
    std::optional<std::string> setEnabled(bool enabled) override {
        ++calls;
        if (refusal) return refusal;
        enabled_ = enabled;
        return std::nullopt;
    }

    std::optional<std::string> refusal;  // set by a test to refuse every change
    int calls = 0;

  private:
    bool enabled_ = false;
};

}  // namespace velmora
