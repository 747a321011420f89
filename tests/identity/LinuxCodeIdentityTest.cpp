/*
 * Runs real child processes and checks what LinuxCodeIdentity concludes about them from their
 * audit tokens. The fixture builds a temporary tree with a copy of sleep and a signed manifest
 * listing that copy's path and digest; the tests then vary the bytes, the path, the environment,
 * the trusted keys or the package checksums. A Child has to be alive while its token is checked,
 * which is why the checks sit in the same scope as the child. The last test turns the same
 * questions on the test program itself and on a socket whose peer it is.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/crypto/Crypto.hpp"
#include "platform/base/Files.hpp"
#include "platform/identity/LinuxCodeIdentity.hpp"

// POSIX leaves it to the program to declare this variable; the spawn call below passes it on when
// a child gets no environment of its own.
extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A child process that keeps running until the test ends.
class Child {
  public:
    // The program path becomes argv[0], so args holds only what follows it. An empty env means the
    // child inherits the test's environment; a non-empty one replaces it entirely. If the pipe or
    // the spawn fails, pid_ stays or becomes -1.
    Child(const std::string& program, std::vector<std::string> args,
          std::vector<std::string> env = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output goes to a pipe nobody reads: a long listing blocks there and stays alive.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The spawn call wants arrays of mutable pointers ending in null. These point straight
        // into args and env, which are by-value parameters and so outlive the call.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(),
                        env.empty() ? environ : envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The read end stays open as long as the child runs: without a reader, a child that writes
        // would be ended by SIGPIPE instead of blocking.
        out_ = fds[0];
        waitUntilAsleep();
    }
    ~Child() { stop(); }
    // May be called more than once, since the destructor calls it again after an explicit stop.
    // Waiting for the killed child also reaps it, so its pid no longer names even a zombie when
    // this returns.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    int pid() const { return pid_; }
    // Asks for the token anew on each call, and gives an empty string if there is none, for
    // example after stop().
    std::string token() const { return auditTokenForPid(pid_).value_or(""); }

  private:
    // The spawning call returns while the kernel is still laying out the new program's
    // environment; the children are checked once they sleep (or block on their output).
    void waitUntilAsleep() const {
        if (pid_ <= 0) return;
        // At most 500 rounds of 10 ms, about five seconds. After that the constructor returns
        // anyway and the test's own checks decide.
        for (int i = 0; i < 500; ++i) {
            std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            // The command name stands in parentheses and may itself contain spaces or a closing
            // parenthesis, so the last one is searched for. The state letter comes two characters
            // later: in "4242 (sleep) S 1" the parenthesis is at index 11 and the S at index 13.
            auto close = text.rfind(')');
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S')
                return;
            ::usleep(10'000);
        }
    }

    // Stays -1 while there is no child. The checks for a positive value matter, because kill()
    // with 0 or -1 would signal a whole group of processes rather than one.
    pid_t pid_ = -1;
    int out_ = -1;
};

// Copies a program and, if asked, flips the lowest bit of its last byte, which gives it another
// digest at the same size. The source must be readable, as the result of readFile is dereferenced
// at once. A failed ASSERT here leaves only this helper, not the test that called it.
void copyWithChangedByte(const std::string& from, const std::string& to, bool change) {
    std::string bytes = *readFile(from);
    if (change) bytes.back() = static_cast<char>(bytes.back() ^ 1);  // section headers: still runs
    ASSERT_TRUE(writeFileAtomically(to, bytes));
    // The copy has to be executable, or it could not be spawned.
    fs::permissions(to, fs::perms::owner_all);
}

class LinuxCodeIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/velmora-code-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::create_directories(dir + "/manifests");
        fs::create_directories(dir + "/vendor");
        fs::create_directories(dir + "/elsewhere");
        key = generateEd25519KeyPair();
        trusted = dir + "/vendor/sleep";
        // The program has to be in place before the manifest is built, because the manifest
        // records the digest of this very file.
        copyWithChangedByte("/usr/bin/sleep", trusted, false);
        Manifest m{"K8RW2TF417",
                   key.publicKey,
                   {{"net.velmoravpn.test.sleep", *sha256OfFile(trusted), trusted, false}}};
        ASSERT_TRUE(writeSignedManifest(dir + "/manifests/test.manifest.json", m, key.privateKey));
    }
    void TearDown() override { fs::remove_all(dir); }

    // Trusts the fixture's fresh key for one team and reads manifests only from the temporary
    // tree. The package directory is a parameter so that a test can put its own checksum lists
    // there.
    LinuxCodeIdentity identity(std::string dpkgInfo = "/var/lib/dpkg/info") {
        return LinuxCodeIdentity(
            {{{"K8RW2TF417", key.publicKey}}, {dir + "/manifests"}, dpkgInfo, "/"});
    }

    std::string dir, trusted;
    Ed25519KeyPair key;
    CodeRequirement team = *CodeRequirement::compile(teamRequirementText());
};

TEST_F(LinuxCodeIdentityTest, TokenNamesOneRunOfOneProcess) {
    Child child(trusted, {"30"});
    auto token = parseAuditToken(child.token());
    ASSERT_TRUE(token);
    EXPECT_EQ(token->pid, child.pid());
    EXPECT_EQ(token->uid, ::geteuid());
    auto id = identity();
    EXPECT_TRUE(id.codeFacts(child.token()));

    // The same pid with another start time is another process: nothing of this one carries over.
    ProcessToken reused = *token;
    // Pid and uid stay right, so only the start time can give the token away.
    reused.startTime += 1;
    LinuxCodeIdentity::Failure why{};
    EXPECT_FALSE(id.codeFacts(makeAuditToken(reused), &why));
    EXPECT_EQ(why, LinuxCodeIdentity::Failure::noProcess);
    // The token is saved before the child is stopped, because token() has no pid to ask about
    // afterwards.
    std::string old = child.token();
    child.stop();
    EXPECT_FALSE(id.codeFacts(old));
    EXPECT_FALSE(id.codeFacts("garbage"));

    // A kernel thread has no executable.
    if (auto kthread = auditTokenForPid(2)) {
        EXPECT_FALSE(id.codeFacts(*kthread, &why));
        EXPECT_EQ(why, LinuxCodeIdentity::Failure::noExecutable);
    }
}

TEST_F(LinuxCodeIdentityTest, TrustedManifestMakesTheMakersProgramAndNothingElse) {
    // One object serves all the blocks below, so its answers have to follow the running process
    // and the file as they are now; a result kept from an earlier block would make a later one
    // fail.
    auto id = identity();
    {
        Child child(trusted, {"30"});
        auto facts = id.codeFacts(child.token());
        ASSERT_TRUE(facts && facts->signing);
        EXPECT_EQ(facts->path, trusted);
        EXPECT_EQ(facts->signing->identifier, "net.velmoravpn.test.sleep");
        EXPECT_EQ(facts->signing->teamIdentifier, "K8RW2TF417");
        EXPECT_EQ(facts->signing->unique, *sha256OfFile(trusted));
        EXPECT_EQ(facts->anchor, CodeAnchor::vendorDeveloperID);
        EXPECT_TRUE(facts->valid);
        EXPECT_TRUE(id.processSatisfies(child.token(), team));
    }
    {
        // One changed byte under another path: no manifest speaks for it.
        std::string copy = dir + "/elsewhere/sleep";
        copyWithChangedByte(trusted, copy, true);
        Child child(copy, {"30"});
        auto facts = id.codeFacts(child.token());
        // An unlisted program still gets signing details; only the identifier and the team in them
        // are empty.
        ASSERT_TRUE(facts && facts->signing);
        EXPECT_FALSE(facts->signing->identifier);
        EXPECT_FALSE(facts->signing->teamIdentifier);
        EXPECT_FALSE(id.processSatisfies(child.token(), team));
    }
    {
        // Its name, arguments and environment are the process's own choice and change nothing.
        std::string copy = dir + "/elsewhere/net.velmoravpn.firewall.filter";
        copyWithChangedByte(trusted, copy, true);
        Child child(copy, {"30", "K8RW2TF417"}, {"VELMORA_TEAM=K8RW2TF417"});
        EXPECT_FALSE(id.processSatisfies(child.token(), team));
    }
    {
        // The genuine program with foreign code put in by the dynamic loader is not intact.
        Child child(trusted, {"30"}, {"LD_PRELOAD=/lib/x86_64-linux-gnu/libc.so.6"});
        auto facts = id.codeFacts(child.token());
        ASSERT_TRUE(facts);
        EXPECT_FALSE(facts->valid);
        EXPECT_FALSE(id.processSatisfies(child.token(), team));
    }
    {
        // Other bytes at the path the manifest lists: a broken signature.
        copyWithChangedByte("/usr/bin/sleep", trusted, true);
        Child child(trusted, {"30"});
        auto facts = id.codeFacts(child.token());
        ASSERT_TRUE(facts && facts->signing);
        EXPECT_EQ(facts->signing->identifier, "net.velmoravpn.test.sleep");
        EXPECT_FALSE(facts->valid);
        EXPECT_FALSE(id.processSatisfies(child.token(), team));
    }
}

TEST_F(LinuxCodeIdentityTest, UntrustedKeyIsAnAdHocSignature) {
    // The empty first argument means no team key is trusted. The manifest's signature still holds,
    // so its identifier is reported, but the team it claims is dropped and the anchor stays none.
    LinuxCodeIdentity id({{}, {dir + "/manifests"}, "/var/lib/dpkg/info", "/"});
    Child child(trusted, {"30"});
    auto facts = id.codeFacts(child.token());
    ASSERT_TRUE(facts && facts->signing);
    EXPECT_EQ(facts->signing->identifier, "net.velmoravpn.test.sleep");
    EXPECT_FALSE(facts->signing->teamIdentifier);
    EXPECT_EQ(facts->anchor, CodeAnchor::none);
    EXPECT_FALSE(id.processSatisfies(child.token(), team));
}

// What this process has read so far ("rchar" of /proc/self/io).
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        std::uint64_t value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    return 0;
}

TEST_F(LinuxCodeIdentityTest, APeerTooLargeToBeTheMakersFailsUnread) {
    // A program padded to 2 GiB with a hole: it runs, and hashing it would read 2 GiB.
    const std::string huge = dir + "/elsewhere/huge";
    copyWithChangedByte("/usr/bin/sleep", huge, false);
    // Growing the file only appends a hole, which takes hardly any disk space. The program's own
    // headers and code stay where they were, so it still starts.
    fs::resize_file(huge, 2ull << 30);
    auto id = identity();
    Child child(huge, {"30"});
    // Without this check a failed spawn would also make processSatisfies return false, and the
    // test would pass for the wrong reason.
    ASSERT_FALSE(child.token().empty());
    const std::uint64_t before = bytesReadSoFar();
    EXPECT_FALSE(id.processSatisfies(child.token(), team));
    // The bound is the size limit and not zero, because fetching the token and looking up the
    // process may read a little themselves.
    EXPECT_LT(bytesReadSoFar() - before, kMaxPeerExecutableSize)
        << "the check read the program";
}

TEST_F(LinuxCodeIdentityTest, DebianPackagesVouchForTheirIntactFiles) {
    if (!fs::exists("/var/lib/dpkg/info/coreutils.md5sums") || !fs::exists("/usr/bin/ls"))
        GTEST_SKIP() << "no coreutils package here";
    auto apple = *CodeRequirement::compile(kAppleRequirementText);
    auto id = identity();
    {
        Child ls("/usr/bin/ls", {"-R", "/usr"});
        auto facts = id.codeFacts(ls.token());
        ASSERT_TRUE(facts && facts->signing);
        // The identifier is put together from "deb", the package name and the file name.
        EXPECT_EQ(facts->signing->identifier, "deb:coreutils:ls");
        EXPECT_EQ(facts->anchor, CodeAnchor::system);
        EXPECT_TRUE(facts->valid);
        EXPECT_TRUE(apple.isSatisfiedBy(*facts));
        EXPECT_FALSE(team.isSatisfiedBy(*facts));
    }
    std::string copy = dir + "/elsewhere/ls";
    // The flipped byte and the new path together mean that no installed package speaks for this
    // copy.
    copyWithChangedByte("/usr/bin/ls", copy, true);
    {
        Child ls(copy, {"-R", "/usr"});
        auto facts = id.codeFacts(ls.token());
        ASSERT_TRUE(facts && facts->signing);
        EXPECT_FALSE(facts->signing->identifier);
        EXPECT_FALSE(apple.isSatisfiedBy(*facts));
    }

    // A package that lists the copy's path with the genuine checksum: the modified bytes do
    // not match it, the genuine ones do.
    std::string md5;
    std::ifstream sums("/var/lib/dpkg/info/coreutils.md5sums");
    // A line holds 32 hex digits, two separating characters and then the path without its leading
    // slash, so the path starts at index 34. The size check keeps substr within the line. Both
    // spellings are accepted because the package may list the file under either directory.
    for (std::string line; std::getline(sums, line);)
        if (line.size() > 34 && (line.substr(34) == "bin/ls" || line.substr(34) == "usr/bin/ls"))
            md5 = line.substr(0, 32);
    ASSERT_EQ(md5.size(), 32u);
    fs::create_directories(dir + "/dpkg");
    // The leading slash is cut off to match the list format. The temporary stream is flushed and
    // closed at the end of this statement, so the list is complete before anything reads it.
    std::ofstream(dir + "/dpkg/fakepkg:amd64.md5sums") << md5 << "  " << copy.substr(1) << "\n";
    auto local = identity(dir + "/dpkg");
    {
        Child ls(copy, {"-R", "/usr"});
        auto facts = local.codeFacts(ls.token());
        ASSERT_TRUE(facts && facts->signing);
        // The package name comes from the list's file name without the ":amd64" part. It is found
        // by path, so it is reported even though the checksum does not match.
        EXPECT_EQ(facts->signing->identifier, "deb:fakepkg:ls");
        EXPECT_FALSE(facts->valid);
        EXPECT_FALSE(apple.isSatisfiedBy(*facts));
    }
    // The genuine bytes return to the same path and the same object is asked again, so its earlier
    // verdict of invalid must not stick.
    copyWithChangedByte("/usr/bin/ls", copy, false);
    {
        Child ls(copy, {"-R", "/usr"});
        auto facts = local.codeFacts(ls.token());
        ASSERT_TRUE(facts);
        EXPECT_TRUE(facts->valid);
        EXPECT_TRUE(apple.isSatisfiedBy(*facts));
    }
}

TEST(LinuxCodeIdentityBuild, TheBuildsOwnSignedProgramsPassTheTeamRequirement) {
#ifdef VELMORA_RELEASE_BUILD
    GTEST_SKIP() << "a release build trusts only the maker's key";
#endif
    // The subject is the running test program itself, so it has to be covered by a trusted
    // signature before it is started.
    auto self = auditTokenForPid(::getpid());
    ASSERT_TRUE(self);
    auto team = *CodeRequirement::compile(teamRequirementText());
    auto facts = LinuxCodeIdentity::shared().codeFacts(*self);
    ASSERT_TRUE(facts && facts->signing);
    EXPECT_EQ(facts->signing->identifier, "identity_code_tests");
    EXPECT_TRUE(LinuxCodeIdentity::shared().processSatisfies(*self, team));

    // Both ends of the pair belong to this process, so the peer seen from fds[0] is the test
    // itself and its token must equal the one taken above.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_EQ(auditTokenForSocketPeer(fds[0]), self);
    EXPECT_TRUE(socketPeerSatisfies(fds[0], teamRequirementText()));
    // A text that does not compile as a requirement is satisfied by no peer, however well signed.
    EXPECT_FALSE(socketPeerSatisfies(fds[0], "anchor apple generic"));
    EXPECT_TRUE(peerSatisfies(::getpid(), ::geteuid(), -1, teamRequirementText()));
    // The pid is right and only the uid is off by one: both have to fit the process.
    EXPECT_FALSE(peerSatisfies(::getpid(), ::geteuid() + 1, -1, teamRequirementText()));
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace velmora
