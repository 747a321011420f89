#pragma once
// The portal as the tests script it: every request waits until the test answers it.

#include <deque>

#include "app/core/HttpClient.hpp"

namespace velmora::testing {

class FakeHttpClient final : public HttpClient {
  public:
    struct Call {
        HttpRequest request;
        Reply reply;
        std::optional<std::string> header(const std::string& name) const {
            for (const auto& [key, value] : request.headers) {
                if (key == name) return value;
            }
            return std::nullopt;
        }
    };

    void get(const HttpRequest& request, Reply reply) override {
        calls.push_back({request, std::move(reply)});
    }
    // Answers the oldest waiting request.
    void reply(std::optional<HttpResponse> response) {
        auto call = std::move(calls.front());
        calls.pop_front();
        call.reply(std::move(response));
    }
    void reply(int status, std::string body = {}, std::map<std::string, std::string> headers = {}) {
        reply(HttpResponse{status, std::move(headers), std::move(body)});
    }

    std::deque<Call> calls;
};

}  // namespace velmora::testing
