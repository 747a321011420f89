/*
 * Builds a pair of linked network namespaces by running ip commands and tears them down on
 * destruction. create() first checks for root and iptables and clears stale namespaces, then adds
 * both namespaces and the veth pair from the caller's namespace, and last configures each end
 * through its namespace descriptor. The lab object takes the names and descriptors as they are
 * made, so when a later step fails its destructor undoes the earlier ones. The same descriptors
 * let a thread enter either side and return.
 */
#include "NetnsLab.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "platform/flows/netfilter/NetfilterCommands.hpp"

namespace velmora::testing {
namespace {

constexpr const char* kPrefix = "vflt-";

// Splits on whitespace with no quoting, so an argument can't contain a space: "ip link set lo up"
// gives five words.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool run(const std::string& command, int netnsFd = -1, std::string* output = nullptr) {
    CommandOutcome outcome = runCommand(words(command), netnsFd);
    if (output) *output = outcome.output;
    return outcome.status == 0;
}

/// Namespaces left by an earlier run whose process is gone.
void removeLeftovers() {
    DIR* dir = opendir("/run/netns");
    if (!dir) return;
    // Names are gathered first and deleted after closedir, so the directory doesn't change while
    // it is being read.
    std::vector<std::string> stale;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.rfind(kPrefix, 0) != 0) continue;
        // atoi stops at the first non-digit, so "vflt-1234-567-n" gives 1234; a name with no
        // number there gives 0 and is left alone.
        int pid = std::atoi(name.c_str() + std::char_traits<char>::length(kPrefix));
        // Signal 0 delivers nothing and only tests that the process exists.
        if (pid > 0 && kill(pid, 0) != 0) stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale) run("ip netns del " + name);
}

}  // namespace

std::unique_ptr<NetnsLab> NetnsLab::create(std::string* why) {
    if (geteuid() != 0) {
        *why = "needs root to make network namespaces and netfilter rules";
        return nullptr;
    }
    if (access("/usr/sbin/iptables", X_OK) != 0 && access("/sbin/iptables", X_OK) != 0) {
        *why = "iptables is not installed";
        return nullptr;
    }
    removeLeftovers();
    std::unique_ptr<NetnsLab> lab(new NetnsLab());
    // The pid must come first, as removeLeftovers() reads it back from the name.
    std::string tag = std::to_string(getpid()) + "-" + std::to_string(rand() % 100000);
    lab->near_ = kPrefix + tag + "-n";
    lab->far_ = kPrefix + tag + "-f";
    // Namespaces belong to threads, hence thread-self; leave() returns to this one.
    lab->originalFd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    std::string output;
    if (!run("ip netns add " + lab->near_, -1, &output)) {
        *why = "ip netns add failed: " + output;
        return nullptr;
    }
    if (!run("ip netns add " + lab->far_, -1, &output)) {
        *why = "ip netns add failed: " + output;
        return nullptr;  // the destructor removes the near one
    }
    lab->nearFd_ = open(("/run/netns/" + lab->near_).c_str(), O_RDONLY | O_CLOEXEC);
    lab->farFd_ = open(("/run/netns/" + lab->far_).c_str(), O_RDONLY | O_CLOEXEC);
    // Each end is created directly inside its namespace, so neither appears in the caller's.
    const std::vector<std::string> setup = {
        "ip link add vn0 netns " + lab->near_ + " type veth peer name vf0 netns " + lab->far_,
    };
    // nodad skips duplicate address detection, which would otherwise leave the IPv6 address
    // tentative for a while.
    const std::vector<std::string> near = {"ip link set lo up", "ip link set vn0 up",
                                           "ip addr add 192.0.2.1/24 dev vn0",
                                           "ip addr add 2001:db8:231::1/64 dev vn0 nodad"};
    const std::vector<std::string> far = {"ip link set lo up", "ip link set vf0 up",
                                          "ip addr add 192.0.2.2/24 dev vf0",
                                          "ip addr add 2001:db8:231::2/64 dev vf0 nodad"};
    bool ok = lab->nearFd_ >= 0 && lab->farFd_ >= 0;
    // After the first failure the && skips the remaining commands, so `output` keeps the failed
    // one's text.
    for (const auto& c : setup) ok = ok && run(c, -1, &output);
    for (const auto& c : near) ok = ok && run(c, lab->nearFd_, &output);
    for (const auto& c : far) ok = ok && run(c, lab->farFd_, &output);
    if (!ok) {
        *why = "setting up the veth pair failed: " + output;
        return nullptr;
    }
    return lab;
}

NetnsLab::~NetnsLab() {
    leave();
    if (!near_.empty()) run("ip netns del " + near_);
    if (!far_.empty()) run("ip netns del " + far_);
    // An open descriptor keeps a namespace alive even after its name is deleted, so these must be
    // closed too.
    for (int fd : {originalFd_, nearFd_, farFd_})
        if (fd >= 0) close(fd);
}

void NetnsLab::enterNear() const {
    setns(nearFd_, CLONE_NEWNET);
}
void NetnsLab::enterFar() const {
    setns(farFd_, CLONE_NEWNET);
}
void NetnsLab::leave() const {
    if (originalFd_ >= 0) setns(originalFd_, CLONE_NEWNET);
}

bool NetnsLab::runNear(const std::string& command, std::string* output) const {
    return run(command, nearFd_, output);
}
bool NetnsLab::runFar(const std::string& command, std::string* output) const {
    return run(command, farFd_, output);
}

}  // namespace velmora::testing
