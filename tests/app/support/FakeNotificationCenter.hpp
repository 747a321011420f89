/*
 * Records the notifications and authorisation requests handed to it, and keeps the response
 * handler so that a test can play the user's answer through it. A new category list replaces the
 * one before, while posts pile up in order.
 */
#pragma once
// The desktop's notification service as the tests see it: what was posted, and responses the
// test gives.

#include <utility>
#include <vector>

#include "app/core/NotificationCenter.hpp"

namespace velmora::testing {

class FakeNotificationCenter final : public NotificationCenter {
  public:
    void setCategories(std::vector<NotificationCategory> list) override { categories = std::move(list); }
    void add(const std::string& identifier, const NotificationContent& content) override {
        posted.push_back({identifier, content});
    }
    void setResponseHandler(std::function<void(const NotificationResponse&)> h) override {
        handler = std::move(h);
    }
    void requestAuthorization(std::function<void()> done) override {
        ++authorizationRequests;
        // Runs done before this call returns, so a caller sees its answer synchronously.
        done();
    }
    void respond(std::string action, std::map<std::string, std::string> userInfo) {
        // The handler has to be set first: an empty std::function throws std::bad_function_call.
        handler(NotificationResponse{std::move(action), std::move(userInfo)});
    }

    std::vector<NotificationCategory> categories;
    std::vector<std::pair<std::string, NotificationContent>> posted;
    std::function<void(const NotificationResponse&)> handler;
    int authorizationRequests = 0;
};

}  // namespace velmora::testing
