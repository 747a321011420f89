/*
 * Checks two text helpers by exact result: one swaps Mac terms in a phrase for Linux ones and
 * leaves other text alone, the other builds the agent string from an app version and a kernel
 * release.
 */
#include <gtest/gtest.h>

#include "app/core/LinuxWording.hpp"
#include "app/core/UserAgent.hpp"

namespace velmora {
namespace {

TEST(LinuxWording, MacWordsBecomeLinuxWords) {
    EXPECT_EQ(linuxWording("This Mac"), "This computer");
    EXPECT_EQ(linuxWording("on this Mac"), "on this computer");
    EXPECT_EQ(linuxWording("Apple"), "Debian");
    EXPECT_EQ(linuxWording("macOS kernel"), "Linux kernel");
    EXPECT_EQ(linuxWording("Not signed"), "Not signed");
}

TEST(UserAgent, ShortVersionAndTheKernelsMajorAndMinor) {
    EXPECT_EQ(userAgentString("1.2", "6.1.0-13-amd64"), "VelmoraVPNFirewall/1.2 (Linux 6.1)");
    // An empty app version falls back to 1.0.
    EXPECT_EQ(userAgentString("", "5.10"), "VelmoraVPNFirewall/1.0 (Linux 5.10)");
    // A release without a minor part gets a zero, so 7 reads 7.0.
    EXPECT_EQ(userAgentString("2.0", "7"), "VelmoraVPNFirewall/2.0 (Linux 7.0)");
}

}  // namespace
}  // namespace velmora
