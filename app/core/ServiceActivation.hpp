#pragma once
// The platform's side of installing the filtering service: activation and deactivation requests
// and the events they end in. On Linux a request enables and starts (or stops and disables) the
// systemd unit, asking for the administrator's approval through the system's authentication
// dialog; tests drive a scriptable twin.

#include <functional>
#include <memory>
#include <string>

namespace velmora {

struct ServiceRequest {
    enum class Action { activate, deactivate };
    Action action = Action::activate;
    std::string identifier;  // the service the request is about
};

struct ServiceRequestError {
    // `activation` is the domain of the requests' own failures (the cancelled case among them);
    // `other` is anything the platform passes on from below.
    enum class Domain { activation, other };
    Domain domain = Domain::other;
    int code = 0;
    std::string message;  // the platform's description, shown to the user as it comes
};

// The user dismissed the approval dialog.
inline constexpr int kServiceRequestCancelled = 11;

enum class ServiceRequestResult { completed, willCompleteAfterReboot };

// What one request reports; each event arrives on the app's main queue. A request ends with
// exactly one of `finished` or `failed`, possibly after `needsUserApproval`.
struct ServiceRequestEvents {
    std::function<void()> needsUserApproval;
    std::function<void(ServiceRequestResult)> finished;
    std::function<void(const ServiceRequestError&)> failed;
};

class ServiceActivation {
  public:
    virtual ~ServiceActivation() = default;
    virtual void submit(std::shared_ptr<const ServiceRequest> request,
                        ServiceRequestEvents events) = 0;
};

}  // namespace velmora
