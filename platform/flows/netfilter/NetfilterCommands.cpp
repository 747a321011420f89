/*
 * Runs the firewall tools as child processes and builds chain setup and removal on top of that.
 * Both chain functions turn their work into argument lists and pass each one to runCommand, which
 * forks, collects the output through a pipe and reduces the result to an exit status. installChain
 * calls removeChain before it starts and again when a step fails, so a chain left by an earlier
 * run does not block a new one. No state is kept between calls; the kernel's tables hold it.
 */
#include "platform/flows/netfilter/NetfilterCommands.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace velmora {
namespace {

// A name containing a slash is returned unchecked; others are tried in four fixed folders, without
// consulting PATH. Empty means not found.
std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

CommandOutcome runCommand(const std::vector<std::string>& argv, int netnsFd) {
    CommandOutcome outcome;
    if (argv.empty()) return outcome;
    std::string program = findProgram(argv[0]);
    if (program.empty()) {
        outcome.output = argv[0] + " is not installed";
        return outcome;
    }
    std::vector<char*> args;
    // The pointers borrow the strings in argv, which outlive the fork. Building the array here
    // keeps allocation out of the child.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFds[2];
    // Close-on-exec shuts the original pipe ends at execv, while the dup2 copies on stdout and
    // stderr stay open for the program.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
    pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return outcome;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        if (netnsFd >= 0 && setns(netnsFd, CLONE_NEWNET) != 0) _exit(126);
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        execv(program.c_str(), args.data());
        // Reached only when execv fails. The caller sees 127 as an ordinary exit status, not -1.
        _exit(127);
    }
    // Without this the parent would hold a write end itself and read would never report end of
    // file.
    close(pipeFds[1]);
    char buffer[4096];
    // Reading to the end comes before waitpid: a child with more output than the pipe holds would
    // block and never exit.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

void removeChain(const std::string& tool, const std::string& table, const std::string& chain,
                 int netnsFd) {
    CommandOutcome listing = runCommand({tool, "-w", "-t", table, "-S"}, netnsFd);
    if (listing.status == 0) {
        std::istringstream lines(listing.output);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> words = splitWords(line);
            // The shortest jump, "-A INPUT -j X", has four words. Rules inside the chain itself
            // are left to the flush below.
            if (words.size() < 4 || words[0] != "-A" || words[1] == chain) continue;
            bool jumpsToUs = false;
            for (std::size_t i = 2; i + 1 < words.size(); ++i)
                if ((words[i] == "-j" || words[i] == "-g") && words[i + 1] == chain)
                    jumpsToUs = true;
            if (!jumpsToUs) continue;
            // Deletes by specification: "-A INPUT ! -i lo -j X" is run as "-D INPUT ! -i lo -j X".
            words[0] = "-D";
            runCommand(with({tool, "-w", "-t", table}, words), netnsFd);
        }
    }
    // Order matters: iptables deletes a chain only when it is empty and nothing jumps to it.
    // Statuses are ignored, so an absent chain is no error.
    runCommand({tool, "-w", "-t", table, "-F", chain}, netnsFd);
    runCommand({tool, "-w", "-t", table, "-X", chain}, netnsFd);
}

std::optional<std::string> installChain(const std::string& tool, const ChainPlan& plan,
                                        int netnsFd) {
    removeChain(tool, plan.table, plan.chain, netnsFd);
    auto fail = [&](const CommandOutcome& outcome, const std::vector<std::string>& argv) {
        removeChain(tool, plan.table, plan.chain, netnsFd);
        std::string command;
        for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
        std::string detail = outcome.output;
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' '))
            detail.pop_back();
        return "\"" + command + "\" failed: " + (detail.empty() ? "no output" : detail);
    };
    std::vector<std::string> base = {tool, "-w", "-t", plan.table};
    std::vector<std::vector<std::string>> steps;
    steps.push_back(with(base, {"-N", plan.chain}));
    for (const auto& rule : plan.rules) steps.push_back(with(with(base, {"-A", plan.chain}), rule));
    // Jumps last, so no packet meets a half-built chain; inserted first in the system's chain.
    for (const auto& jump : plan.jumps) {
        if (jump.empty()) continue;
        // With chain X, the jump {"INPUT", "!", "-i", "lo"} becomes "-I INPUT 1 ! -i lo -j X".
        // Several jumps from one system chain end up in reverse order, as each takes position 1.
        std::vector<std::string> argv = with(base, {"-I", jump[0], "1"});
        argv.insert(argv.end(), jump.begin() + 1, jump.end());
        argv.insert(argv.end(), {"-j", plan.chain});
        steps.push_back(argv);
    }
    for (const auto& argv : steps) {
        CommandOutcome outcome = runCommand(argv, netnsFd);
        if (outcome.status != 0) return fail(outcome, argv);
    }
    return std::nullopt;
}

}  // namespace velmora
