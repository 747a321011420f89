/*
 * Checks where the data directory is placed and when it is refused. The first test changes
 * environment variables through ScopedEnv and asks for the location, which also depends on whether
 * the tests run as root. The second prepares directories inside a temporary one and looks at their
 * mode, file names and stated problems. Nested ScopedEnv objects are undone in reverse order, so
 * each gives back the value it found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "filter/stores/DataDirectory.hpp"
#include "platform/base/ProcessEnvironment.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may not outlive the next change of
        // the variable.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value stands for "not set", which differs from set but empty.
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Held as a pointer, not copied: the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDirectory, LocationFollowsOverrideThenUserKind) {
    {
        ScopedEnv chosen("VELMORA_DATA_DIR", "/srv/velmora-data");
        EXPECT_EQ(dataDirectoryLocation(), "/srv/velmora-data");
    }
    ScopedEnv none("VELMORA_DATA_DIR", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", "/home/u/.data");
    ScopedEnv home("HOME", "/home/u");
    if (runningAsRoot()) {
        EXPECT_EQ(dataDirectoryLocation(), "/var/lib/VelmoraVPNFirewall");
    } else {
        EXPECT_EQ(dataDirectoryLocation(), "/home/u/.data/VelmoraVPNFirewall");
        // A relative XDG_DATA_HOME is passed over, and the location falls back to the one under
        // HOME.
        ScopedEnv relative("XDG_DATA_HOME", "relative");
        EXPECT_EQ(dataDirectoryLocation(), "/home/u/.local/share/VelmoraVPNFirewall");
    }
    // rfind from position 0 matches at the very start alone, so this says that the location does
    // not begin with the temporary directory.
    EXPECT_EQ(dataDirectoryLocation().rfind(std::filesystem::temp_directory_path().string(), 0),
              std::string::npos);
}

TEST(DataDirectory, PreparedWithMode0700OrRefusedWithAReason) {
    testing::TempDirectory temp;
    DataDirectory made = prepareDataDirectory(temp.file("VelmoraVPNFirewall"));
    ASSERT_TRUE(made.usable()) << made.problem;
    struct stat info;
    ASSERT_EQ(::stat(made.path.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear
    // too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(made.file("policy.json"), made.path + "/policy.json");

    // The link leads to the directory just accepted, so the link alone is the reason for the
    // refusal.
    std::filesystem::create_directory_symlink(made.path, temp.file("planted"));
    DataDirectory link = prepareDataDirectory(temp.file("planted"));
    EXPECT_FALSE(link.usable());
    EXPECT_NE(link.problem.find("symbolic link"), std::string::npos);
    EXPECT_EQ(link.file("policy.json"), "");  // no file names for a refused directory

    DataDirectory nowhere = prepareDataDirectory("");
    EXPECT_FALSE(nowhere.usable());
    EXPECT_FALSE(nowhere.problem.empty());
}

}  // namespace
}  // namespace velmora
