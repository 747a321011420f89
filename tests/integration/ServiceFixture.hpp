#pragma once
// A test fixture with the built VelmoraFilter on data of its own that outlives a restart, and
// the app's side pointed at its socket the way the app finds it (the runtime directory).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "FilterProcess.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora::testing {

class ServiceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(base_.path().empty());
        startFilter();
        ::setenv("VELMORA_RUNTIME_DIR", filter_->runtimeDirectory().c_str(), 1);
    }
    void TearDown() override { filter_.reset(); }
    // Starts (or starts again) the service on the same data.
    void startFilter() {
        FilterProcessOptions options;
        options.baseDirectory = base_.path();
        filter_ = std::make_unique<FilterProcess>(options);
        std::string why;
        ASSERT_TRUE(filter_->start(&why)) << why;
    }

    TempDirectory base_;
    std::unique_ptr<FilterProcess> filter_;
};

}  // namespace velmora::testing
