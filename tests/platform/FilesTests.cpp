/*
 * Exercises the file helpers on real files in a temporary directory. Writes replace a file whole,
 * copies replace their target and moves refuse to, while failures come back as results, some with
 * a message that names the cause. The private directory tests cover what is created and what is
 * refused, including that a refused path is left as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/base/Files.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

using testing::TempDirectory;

int modeOf(const std::string& path) {
    struct stat info;
    // lstat looks at a link itself and not at its target. The mask keeps the permission, set-id
    // and sticky bits and drops the file type, and -1 means the path could not be read.
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempDirectory dir;
    std::string path = dir.file("policy.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    ASSERT_TRUE(writeFileAtomically(path, std::string(100000, 'x')));
    EXPECT_EQ(readFile(path), std::string(100000, 'x'));
    // The temporary file would sit in this directory, so a listing with the target alone shows
    // that both writes cleaned up.
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"policy.json"});
    ASSERT_TRUE(writeFileAtomically(path, ""));
    EXPECT_EQ(readFile(path), std::string());
}

TEST(Files, LeftoverTemporariesOfOneFileAreRemoved) {
    TempDirectory dir;
    // Only the first two names are leftovers of policy.json: its name, .tmp- and six characters.
    // toolong1 has eight and the apps.json file belongs to another target, so both must survive.
    for (const char* name : {"policy.json.tmp-abc123", "policy.json.tmp-XyZ789", "policy.json",
                             "apps.json.tmp-abc123", "policy.json.tmp-toolong1"}) {
        ASSERT_TRUE(writeFileAtomically(dir.file(name), "x"));
    }
    removeLeftoverTemporaries(dir.file("policy.json"));
    auto names = listDirectory(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"apps.json.tmp-abc123", "policy.json",
                                               "policy.json.tmp-toolong1"}));
}

TEST(Files, FailuresSayWhatWentWrong) {
    TempDirectory dir;
    auto result = writeFileAtomically(dir.file("missing/policy.json"), "x");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("missing/policy.json"), std::string::npos);
    EXPECT_FALSE(readFile(dir.file("nothing")));
    EXPECT_FALSE(removeFile(dir.file("nothing")));
    // The source is missing, and the failed copy must not leave an empty target behind.
    EXPECT_FALSE(copyFile(dir.file("nothing"), dir.file("copy")));
    EXPECT_FALSE(pathExists(dir.file("copy")));
}

TEST(Files, CopyMoveAndRemove) {
    TempDirectory dir;
    ASSERT_TRUE(writeFileAtomically(dir.file("a"), "alpha"));
    ASSERT_TRUE(writeFileAtomically(dir.file("b"), "beta"));
    ASSERT_TRUE(copyFile(dir.file("a"), dir.file("b")));  // a copy replaces its target
    EXPECT_EQ(readFile(dir.file("b")), "alpha");
    EXPECT_FALSE(moveFile(dir.file("a"), dir.file("b")));  // a move never replaces
    EXPECT_TRUE(pathExists(dir.file("a")));
    ASSERT_TRUE(moveFile(dir.file("a"), dir.file("c")));
    EXPECT_FALSE(pathExists(dir.file("a")));
    EXPECT_EQ(readFile(dir.file("c")), "alpha");
    ASSERT_TRUE(removeFile(dir.file("c")));
    EXPECT_FALSE(pathExists(dir.file("c")));
}

TEST(Files, PrivateDirectoryIsMadeWithMode0700) {
    TempDirectory dir;
    std::string path = dir.file("deep/er/VelmoraVPNFirewall");
    // This umask strips every permission from a plain mkdir, leaving mode 0000. The parents deep
    // and deep/er are missing too, and an ordinary user could not create anything inside such a
    // directory.
    mode_t old = ::umask(0077 | 0700);  // even a hostile umask yields 0700
    // The umask belongs to the whole process, so it is put back before an ASSERT can leave the
    // test.
    auto made = ensurePrivateDirectory(path);
    ::umask(old);
    ASSERT_TRUE(made) << made.error;
    EXPECT_EQ(modeOf(path), 0700);
    EXPECT_TRUE(ensurePrivateDirectory(path));  // an existing good one is accepted
}

TEST(Files, PrivateDirectoryRefusesLinksLooseModesFilesAndRelativePaths) {
    TempDirectory dir;
    ASSERT_TRUE(createDirectories(dir.file("real")));
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
    // The usual umask would cut 0777 down, for example to 0755, so chmod sets the loose mode
    // explicitly.
    ASSERT_EQ(::mkdir(dir.file("loose").c_str(), 0777), 0);
    ::chmod(dir.file("loose").c_str(), 0777);
    ASSERT_TRUE(writeFileAtomically(dir.file("file"), "x"));

    struct Case {
        std::string path;
        const char* reason;
    };
    // The link points to a real directory and is refused all the same, so the check looks at the
    // path itself. Each case also compares the message, so a refusal for another reason fails the
    // test.
    for (const auto& c :
         {Case{dir.file("link"), "symbolic link"}, Case{dir.file("loose"), "0777"},
          Case{dir.file("file"), "not a directory"}, Case{"relative/dir", "not absolute"}}) {
        auto result = ensurePrivateDirectory(c.path);
        EXPECT_FALSE(result) << c.path;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
    }
    EXPECT_EQ(modeOf(dir.file("loose")), 0777);  // refused, not silently changed
}

}  // namespace
}  // namespace velmora
