#pragma once
// A scriptable service activation: it keeps every submitted request with its events, and a test
// plays the platform's answers on them (approval needed, finished, failed).

#include <memory>
#include <utility>
#include <vector>

#include "app/core/ServiceActivation.hpp"

namespace velmora::testing {

class FakeServiceActivation final : public ServiceActivation {
  public:
    struct Submitted {
        std::shared_ptr<const ServiceRequest> request;
        ServiceRequestEvents events;
    };

    void submit(std::shared_ptr<const ServiceRequest> request,
                ServiceRequestEvents events) override {
        submitted.push_back({std::move(request), std::move(events)});
    }

    Submitted& last() { return submitted.back(); }

    std::vector<Submitted> submitted;
};

}  // namespace velmora::testing
