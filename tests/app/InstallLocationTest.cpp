/*
 * Checks when a path counts as lying inside a folder, and when an executable counts as installed,
 * which holds below the install prefix or inside the build tree.
 */
#include <gtest/gtest.h>

#include "app/core/InstallLocation.hpp"

namespace velmora {
namespace {

// A match must end at a slash, so "/usrx" is not in "/usr", and a folder is not inside itself. An
// empty prefix contains nothing, whereas "/" contains "/anything".
TEST(InstallLocation, APathIsInsideAFolderOnlyBelowItsSlash) {
    struct Case {
        const char* path;
        const char* prefix;
        bool inside;
    };
    const Case cases[] = {
        {"/usr/bin/VelmoraVPNFirewall", "/usr", true},
        {"/usr/bin/VelmoraVPNFirewall", "/usr/", true},
        {"/usrx/bin/VelmoraVPNFirewall", "/usr", false},
        {"/usr", "/usr", false},
        {"/opt/velmora/bin/app", "/usr/local", false},
        {"/anything", "/", true},
        {"/anything", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInsideFolder(c.path, c.prefix), c.inside) << c.path << " in " << c.prefix;
    }
}

TEST(InstallLocation, ADevelopmentBuildCountsAsInstalled) {
    InstallLocation location{"/home/dev/velmora/build/app/shell/VelmoraVPNFirewall", "/usr/local",
                             "/home/dev/velmora/build"};
    EXPECT_TRUE(location.runsFromInstallPrefix());
    // Without a build tree only the prefix "/usr/local" counts, and the same executable is no
    // longer accepted.
    location.buildTree.clear();
    EXPECT_FALSE(location.runsFromInstallPrefix());
    location.executablePath = "/usr/local/bin/VelmoraVPNFirewall";
    EXPECT_TRUE(location.runsFromInstallPrefix());
}

}  // namespace
}  // namespace velmora
