#pragma once
// The app's HTTPS requests to the maker's portal. The Qt face implements it with
// QNetworkAccessManager; tests script the answers. Replies arrive on the app's main queue.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 60;
};

struct HttpResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    // The value of a header by its name in any case; nothing when absent.
    std::optional<std::string> header(std::string name) const;
};

class HttpClient {
  public:
    // Nothing when the request failed (transport error, time-out) or the answer was not HTTP.
    using Reply = std::function<void(std::optional<HttpResponse>)>;

    virtual ~HttpClient() = default;
    // A GET with the protocol's default cache policy; the reply comes exactly once.
    virtual void get(const HttpRequest& request, Reply reply) = 0;
};

}  // namespace velmora
