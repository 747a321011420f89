#pragma once
// Where the VPN client's state announcements come from: the text "state|protocol|server" that
// the VelmoraVPN client sends whenever its connection changes. On Linux it is a signal on the
// session bus, accepted only from the client's own bus name and the user's own processes
// (quick/DBusVPNStateSource); tests announce through the in-memory twin.

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// The VPN client's application ids, tried in this order wherever the client is looked for.
inline constexpr const char* kVPNClientIDs[] = {"net.velmoravpn.client", "com.velmoravpn.app"};

class VPNStateSource {
  public:
    virtual ~VPNStateSource() = default;
    // Starts listening for the life of the source; each announcement runs `onAnnouncement` on
    // the main queue.
    virtual void start(std::function<void(const std::string& announcement)> onAnnouncement) = 0;
};

class InMemoryVPNStateSource final : public VPNStateSource {
  public:
    void start(std::function<void(const std::string&)> onAnnouncement) override {
        listeners_.push_back(std::move(onAnnouncement));
    }
    void announce(const std::string& text) {
        for (const auto& listener : listeners_) listener(text);
    }
    std::size_t listenerCount() const { return listeners_.size(); }

  private:
    std::vector<std::function<void(const std::string&)>> listeners_;
};

}  // namespace velmora
