/*
 * Checks how log messages are formatted and where they go. Formatting hides strings unless they
 * are marked public, and a scoped capture takes over the sink so that a test can read back the
 * level, names and finished text of each record.
 */
#include <gtest/gtest.h>

#include "platform/base/Logger.hpp"

namespace velmora {
namespace {

// The arguments carry their own types, so int, long and unsigned values can all fill %ld.
struct FormatCase {
    const char* format;
    std::vector<LogArg> args;
    const char* expected;
};

TEST(LogFormat, PrivacyMarkersAndConversions) {
    // Too few arguments print <missing> instead of reading past the list. In the last case 2.25 is
    // exact in binary, so rounding to one decimal is a tie and goes to the even digit, giving 2.2.
    const std::vector<FormatCase> cases = {
        {"core started, health %{public}s, %ld rules",
         {"running", 12L},
         "core started, health running, 12 rules"},
        {"blocklist %{public}s v%ld installed, %ld entries",
         {"telemetry", 7, 2u},
         "blocklist telemetry v7 installed, 2 entries"},
        {"new app %{private}s", {"/usr/bin/secret"}, "new app <private>"},
        {"unmarked text %s stays private", {"x"}, "unmarked text <private> stays private"},
        {"hidden number %{private}ld", {5}, "hidden number <private>"},
        {"100%% sure, %d", {-3}, "100% sure, -3"},
        {"missing %{public}s and %ld", {"one"}, "missing one and <missing>"},
        {"no arguments at all", {}, "no arguments at all"},
        {"trailing %", {}, "trailing %"},
        {"fraction %{public}.1f, %03d", {2.25, 7}, "fraction 2.2, 007"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLogMessage(c.format, c.args), c.expected) << c.format;
    }
}

TEST(ExtensionLogger, WritesToTheInjectedSinkWithLevelAndNames) {
    // Must exist before the first log call, since the records are read back from its sink.
    ScopedLogCapture capture;
    extensionLogger().error("policy save failed: %{public}s", std::string("disk full"));
    extensionLogger().info("core started, health %{public}s, %ld rules", "running", 3L);
    auto records = capture.sink().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].subsystem, "net.velmoravpn.firewall.filter");
    EXPECT_EQ(records[0].category, "filter");
    EXPECT_TRUE(capture.sink().contains(LogLevel::error, "policy save failed: disk full"));
    EXPECT_TRUE(capture.sink().contains(LogLevel::info, "core started, health running, 3 rules"));
    // contains matches level and text together, so the same text logged at info is not found at
    // fault.
    EXPECT_FALSE(capture.sink().contains(LogLevel::fault, "core started, health running, 3 rules"));
}

// Has no expectation of its own: it passes when write returns normally for each level.
TEST(SystemLogSink, AcceptsEveryLevel) {
    SystemLogSink sink("velmora-test", false);
    for (auto level : {LogLevel::info, LogLevel::error, LogLevel::fault}) {
        sink.write({level, "net.velmoravpn.firewall.filter", "filter", "platform test line"});
    }
}

}  // namespace
}  // namespace velmora
