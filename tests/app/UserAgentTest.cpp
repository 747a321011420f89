/*
 * Checks the user agent text: the kernel release is cut to major and minor, an empty version
 * becomes 1.0, and release 7 reads 7.0.
 */
#include <gtest/gtest.h>

#include "app/core/UserAgent.hpp"

namespace velmora {
namespace {

TEST(UserAgent, ShortVersionAndTheKernelsMajorAndMinor) {
    EXPECT_EQ(userAgentString("1.2", "6.1.0-13-amd64"), "VelmoraVPNFirewall/1.2 (Linux 6.1)");
    EXPECT_EQ(userAgentString("", "5.10"), "VelmoraVPNFirewall/1.0 (Linux 5.10)");
    EXPECT_EQ(userAgentString("2.0", "7"), "VelmoraVPNFirewall/2.0 (Linux 7.0)");
}

}  // namespace
}  // namespace velmora
