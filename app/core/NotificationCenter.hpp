#pragma once
// The desktop's notification service as the notifier uses it: categories of action buttons,
// notices posted at once, and the user's responses. The Qt face speaks
// org.freedesktop.Notifications over D-Bus; tests record what is posted.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora {

struct NotificationAction {
    std::string identifier;
    std::string title;
    bool foreground = false;  // brings the app forward
};

struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;
};

struct NotificationContent {
    std::string title;
    std::string body;
    std::string category;
    std::map<std::string, std::string> userInfo;
};

// The click on the notice itself.
inline constexpr const char* kDefaultNotificationAction = "default";

struct NotificationResponse {
    std::string actionIdentifier;  // an action's identifier, or kDefaultNotificationAction
    std::map<std::string, std::string> userInfo;
};

class NotificationCenter {
  public:
    virtual ~NotificationCenter() = default;
    virtual void setCategories(std::vector<NotificationCategory> categories) = 0;
    // Delivers at once; the outcome is not reported.
    virtual void add(const std::string& identifier, const NotificationContent& content) = 0;
    // Responses to notices this app posted, on the main queue.
    virtual void setResponseHandler(std::function<void(const NotificationResponse&)> handler) = 0;
    // Asks for permission to show notices; `done` runs when the answer is in, whatever it was.
    virtual void requestAuthorization(std::function<void()> done) = 0;
};

}  // namespace velmora
