// The signature reader on the Linux identity layer: a picked program gets the identity the
// service gives the same program when it runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/core/DesktopEntry.hpp"
#include "app/core/SignatureReader.hpp"
#include "filter/identity/AppIdentityResolver.hpp"
#include "platform/identity/LinuxCodeIdentity.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

// Uses the real Linux sources, so the tests read programs installed on the machine they run on.
class SignatureReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With an empty path, write() would put its files in the root directory. A failed ASSERT
        // here keeps the test body from running.
        ASSERT_FALSE(temp_.path().empty());
        sources_.staticCode = std::make_shared<LinuxStaticCode>();
        sources_.bundles = std::make_shared<LinuxAppBundles>();
        // A relative and a missing directory come first, so looking up a bare name such as env
        // must get past both to reach /usr/bin.
        sources_.searchPath = "relative:/nonexistent:/usr/bin";
    }

    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is handed out.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::optional<AppIdentity> read(const std::string& path) {
        return appIdentityForBundle(path, sources_);
    }

    testing::TempDirectory temp_;
    // Initialised from temp_, so it has to stay declared after it.
    std::string dir_ = temp_.path();
    SignatureSources sources_;
};

// Reaches one program by two ways, reading the file and resolving a live process, and requires the
// same key, signer and hash from both.
TEST_F(SignatureReaderTest, AnInstalledProgramGetsTheKeyTheServiceGivesItWhenItRuns) {
    auto picked = read("/usr/bin/sleep");
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->path, std::filesystem::canonical("/usr/bin/sleep").string());
    EXPECT_EQ(picked->displayName, "sleep");
    ASSERT_TRUE(picked->cdHash);
    EXPECT_EQ(picked->cdHash->size(), 64u);
    EXPECT_FALSE(picked->bundlePath);
    // The package-based key can only be expected where dpkg lists coreutils. Elsewhere the test
    // still checks that both ways agree.
    if (std::filesystem::exists("/var/lib/dpkg/info/coreutils.md5sums")) {
        EXPECT_EQ(picked->signer, SignerKind::apple);
        EXPECT_EQ(picked->key, "apple:deb:coreutils:sleep");
    }

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child is a copy of the test until execl replaces it. If that fails, _exit leaves without
    // running the test's exit handlers or flushing its buffers a second time.
    if (child == 0) {
        ::execl("/usr/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::optional<std::string> token;
    // At most 500 tries with 10 ms between them, about five seconds. readlink adds no terminator,
    // so the text is built from the returned length.
    for (int i = 0; i < 500; ++i) {  // until the child runs the program, not the test's copy
        token = auditTokenForPid(child);
        char link[4096] = {};
        auto n =
            ::readlink(("/proc/" + std::to_string(child) + "/exe").c_str(), link, sizeof link - 1);
        if (token && n > 0 && std::string(link, n) == picked->path) break;
        ::usleep(10'000);
    }
    ASSERT_TRUE(token);
    // The resolver wants a shared_ptr, but the code identity object is a shared one it must not
    // delete, hence the deleter that does nothing.
    AppIdentityResolver resolver(std::shared_ptr<CodeIdentitySource>(&LinuxCodeIdentity::shared(),
                                                                     [](CodeIdentitySource*) {}),
                                 std::make_shared<LinuxAppBundles>());
    // Resolved while the child is still asleep. Only then is it killed, and waitpid reaps it so
    // that no zombie stays behind.
    AppIdentity running = resolver.resolve(*token);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(running.key, picked->key);
    EXPECT_EQ(running.signer, picked->signer);
    EXPECT_EQ(running.cdHash, picked->cdHash);
}

// The entry's command would create the marker file, so its absence at the end shows that reading
// an entry does not run it.
TEST_F(SignatureReaderTest, ADesktopEntryNamesItsProgramWhichIsNeverRun) {
    auto program = read("/usr/bin/env");
    ASSERT_TRUE(program);
    const std::string marker = dir_ + "/ran";
    // Holds several traps: a translated name before the plain one, arguments and a field code
    // after the program, and a second group with an Exec of its own. Only env from the main group
    // counts, found through searchPath.
    auto entry = write("org.example.Env.desktop",
                       "# a comment\n[Desktop Entry]\nType=Application\nName[de]=Umgebung\n"
                       "Name=Environment\nExec=env touch " +
                           marker +
                           " %U\n"
                           "[Desktop Action other]\nExec=/bin/false\n");
    auto picked = read(entry);
    ASSERT_TRUE(picked);
    // Key and path are the program's own, while the display name and bundle path come from the
    // entry. Picking the launcher or the program thus gives the same key.
    EXPECT_EQ(picked->key, program->key);
    EXPECT_EQ(picked->path, program->path);
    EXPECT_EQ(picked->displayName, "Environment");
    EXPECT_EQ(picked->bundlePath, entry);
    EXPECT_FALSE(std::filesystem::exists(marker));

    auto quoted = write("quoted.desktop", "[Desktop Entry]\nExec=\"/usr/bin/env\" -i\n");
    auto fromQuoted = read(quoted);
    ASSERT_TRUE(fromQuoted);
    EXPECT_EQ(fromQuoted->key, program->key);
    EXPECT_EQ(fromQuoted->displayName, "env");  // no Name=: the program's own name
}

TEST_F(SignatureReaderTest, WhatNamesNoReadableProgramGivesNothing) {
    std::filesystem::create_symlink("/usr/bin/env", dir_ + "/link-to-env");
    auto viaLink = read(dir_ + "/link-to-env");
    ASSERT_TRUE(viaLink);
    EXPECT_EQ(viaLink->path, std::filesystem::canonical("/usr/bin/env").string());

    // Shows where the limit lies: any readable file gets an identity, even plain text. It counts
    // as unsigned and is keyed by its path.
    auto plain = write("notes.txt", "hello\n");
    auto unsignedFile = read(plain);
    ASSERT_TRUE(unsignedFile);
    EXPECT_EQ(unsignedFile->signer, SignerKind::unsigned_);
    EXPECT_EQ(unsignedFile->key, "path:" + plain);

    // Each case lacks one thing: a file, a regular file, an Exec line, an absolute or bare program
    // name, a word that is not a field code, a closing quote, a match in searchPath, or the main
    // group.
    const std::string cases[] = {
        dir_ + "/missing",
        dir_,
        write("no-exec.desktop", "[Desktop Entry]\nName=Nothing\n"),
        write("relative.desktop", "[Desktop Entry]\nExec=./env\n"),
        write("field-code.desktop", "[Desktop Entry]\nExec=%U\n"),
        write("unquoted-end.desktop", "[Desktop Entry]\nExec=\"/usr/bin/env\n"),
        write("not-on-path.desktop", "[Desktop Entry]\nExec=no-such-program-velmora\n"),
        write("other-group.desktop", "[Desktop Action x]\nExec=/usr/bin/env\n"),
        dir_ + "/missing.desktop",
    };
    for (const auto& path : cases) EXPECT_FALSE(read(path)) << path;
}

// Leading blanks are skipped, quotes keep a space inside the word, and a backslash inside quotes
// lets a quote through. An empty word gives nullopt, whether quoted or not.
TEST(DesktopEntry, TheExecProgramIsItsFirstWordUnquoted) {
    EXPECT_EQ(desktopExecProgram("firefox %u"), "firefox");
    EXPECT_EQ(desktopExecProgram("  \"/opt/My App/run\" --x"), "/opt/My App/run");
    EXPECT_EQ(desktopExecProgram("\"/opt/a\\\"b\""), "/opt/a\"b");
    EXPECT_EQ(desktopExecProgram(""), std::nullopt);
    EXPECT_EQ(desktopExecProgram("\"\""), std::nullopt);
}

}  // namespace
}  // namespace velmora
