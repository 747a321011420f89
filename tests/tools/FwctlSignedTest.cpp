/*
 * Runs the programs at FWCTL_PATH and FWCTL_UNSIGNED_PATH as child processes against a fake
 * extension living in the test process, and compares their exit status and standard output. The
 * fixture starts that extension with teamPeerCheck() deciding who may connect, so the first
 * program is served and the second gets nothing back. A last case points the tool at a socket that
 * does not exist.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/channel/peercheck/TeamPeerCheck.hpp"
#include "tests/filter/extension/FakeXPCServerCore.hpp"

namespace velmora {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

// The status stays -1 when the pipe cannot be opened or the child is ended by a signal, so it
// can't match an expected exit code.
Outcome runProgram(const std::string& command) {
    Outcome outcome;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
    const int raw = ::pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

class FwctlSigned : public ::testing::Test {
  protected:
    void SetUp() override {
        extension_.check = teamPeerCheck();
        std::string error;
        ASSERT_TRUE(extension_.start("2.3", &error)) << error;
    }
    // The surrounding spaces let callers join this between program and command, and the quotes
    // protect the path from the shell.
    std::string socket() const { return " --socket '" + extension_.socketPath() + "' "; }

    FakeExtension extension_;
};

TEST_F(FwctlSigned, TheSignedToolIsServed) {
    const Outcome registered = runProgram(std::string(FWCTL_PATH) + socket() + "register");
    EXPECT_EQ(registered.status, 0);
    EXPECT_EQ(registered.out, "2.3\n");
}

TEST_F(FwctlSigned, AnUnsignedPeerNeverGetsAReply) {
    const Outcome refused = runProgram(std::string(FWCTL_UNSIGNED_PATH) + socket() + "register");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    std::lock_guard lock(extension_.core.mutex);
    EXPECT_EQ(extension_.core.disconnects, 0) << "a refused peer never joined the client list";
}

TEST_F(FwctlSigned, TheToolRefusesAnUnreachableExtension) {
    const Outcome missing =
        runProgram(std::string(FWCTL_PATH) + " --socket /nonexistent/s register");
    EXPECT_EQ(missing.status, 2);
}

}  // namespace
}  // namespace velmora
