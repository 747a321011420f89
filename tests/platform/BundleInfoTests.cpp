/*
 * Pins how bundle information is read from JSON text or from a file next to the executable. A key
 * that is missing or has the wrong type falls back to its own default without disturbing the
 * others, and text that is not a JSON object gives all the defaults.
 */
#include <gtest/gtest.h>

#include "platform/base/BundleInfo.hpp"
#include "platform/base/Files.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

TEST(BundleInfo, ReadsKeysAndFallsBackOneByOne) {
    struct Case {
        const char* json;
        const char* service;
        const char* shortVersion;
        const char* version;
    };
    const char* fallbackService = "K8RW2TF417.net.velmoravpn.firewall.xpc";
    // In the third case the number 7 is not accepted as a version, since a string is expected, so
    // bundleVersion becomes "1" rather than "7".
    const Case cases[] = {
        {R"({"NetworkExtension":{"NEMachServiceName":"X.svc"},"CFBundleShortVersionString":"2.3",
            "CFBundleVersion":"45"})",
         "X.svc", "2.3", "45"},
        {R"({"CFBundleShortVersionString":"2.3"})", fallbackService, "2.3", "1"},
        {R"({"NetworkExtension":"not an object","CFBundleVersion":7})", fallbackService, "1.0",
         "1"},
        {R"({"NetworkExtension":{"NEMachServiceName":""},"CFBundleShortVersionString":""})",
         fallbackService, "1.0", "1"},
        {"[1,2]", fallbackService, "1.0", "1"},
        {"{not json", fallbackService, "1.0", "1"},
        {"", fallbackService, "1.0", "1"},
    };
    for (const auto& c : cases) {
        BundleInfo info = BundleInfo::fromJSON(c.json);
        EXPECT_EQ(info.machServiceName, c.service) << c.json;
        EXPECT_EQ(info.shortVersion, c.shortVersion) << c.json;
        EXPECT_EQ(info.bundleVersion, c.version) << c.json;
    }
}

TEST(BundleInfo, FileBesideTheExecutable) {
    testing::TempDirectory dir;
    std::string exe = dir.file("VelmoraFilter");
    EXPECT_EQ(BundleInfo::pathBeside(exe), exe + ".info.json");
    // A file that does not exist reads like one without keys, so the caller gets defaults and not
    // an error.
    EXPECT_EQ(BundleInfo::fromFile(BundleInfo::pathBeside(exe)).shortVersion, "1.0");  // missing
    ASSERT_TRUE(writeFileAtomically(BundleInfo::pathBeside(exe), R"({"CFBundleVersion":"9"})"));
    EXPECT_EQ(BundleInfo::fromFile(BundleInfo::pathBeside(exe)).bundleVersion, "9");
    EXPECT_FALSE(mainBundleInfo().machServiceName.empty());
}

}  // namespace
}  // namespace velmora
