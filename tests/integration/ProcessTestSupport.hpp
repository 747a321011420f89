#pragma once
// The fixture of the tests against a running VelmoraFilter: one process per test on fresh
// directories with the in-memory flow source, one connected app, and a clean stop checked at
// the end.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControlClient.hpp"
#include "FilterProcess.hpp"

namespace velmora::testing {

class RunningFilter : public ::testing::Test {
  protected:
    void SetUp() override { startFilter(); }

    void TearDown() override {
        app_.reset();
        if (filter_ && !stopped_) {
            EXPECT_EQ(filter_->stop(), 0) << "no clean exit on SIGTERM; log:\n" << filter_->log();
        }
    }

    void startFilter(std::string baseDirectory = {}) {
        FilterProcessOptions options;
        options.baseDirectory = std::move(baseDirectory);
        filter_ = std::make_unique<FilterProcess>(options);
        std::string why;
        ASSERT_TRUE(filter_->start(&why)) << why;
        stopped_ = false;
        app_ = connectApp();
        ASSERT_NE(app_, nullptr);
    }

    // Stops the process and expects the clean exit of a SIGTERM.
    void stopFilter() {
        app_.reset();
        EXPECT_EQ(filter_->stop(), 0) << "no clean exit on SIGTERM; log:\n" << filter_->log();
        stopped_ = true;
    }

    std::unique_ptr<ControlClient> connectApp() {
        std::string why;
        auto client = ControlClient::connect(filter_->socketPath(), &why);
        EXPECT_NE(client, nullptr) << why;
        return client;
    }

    // The extension still serves a new app: connects, registers and gets the version.
    void expectStillServing() {
        ASSERT_TRUE(filter_->running()) << "the process ended; log:\n" << filter_->log();
        auto probe = connectApp();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->registerApp(), "1.0");
    }

    std::unique_ptr<FilterProcess> filter_;
    std::unique_ptr<ControlClient> app_;
    bool stopped_ = false;
};

}  // namespace velmora::testing
