/*
 * Keeps an entry in an xt_recent list fresh by writing to its /proc file from a background thread.
 * The first renewal runs inside start, so its failure reaches the caller. The mutex guards the
 * stop flag; the descriptor and family flags are set before the thread starts and change only
 * after it is joined.
 */
#include "platform/flows/netfilter/RedirectLease.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

RedirectLease::RedirectLease(std::string name, int netnsFd, std::chrono::milliseconds period,
                             std::chrono::seconds window)
    : name_(std::move(name)), netnsFd_(netnsFd), period_(period), window_(window) {}

RedirectLease::~RedirectLease() {
    stop();
}

// --rcheck tests the entry's age without refreshing it, so matching traffic can't prolong the
// lease.
std::vector<std::string> RedirectLease::matchArguments(int family) const {
    return {"-m",
            "recent",
            "--name",
            name_,
            "--rcheck",
            "--seconds",
            std::to_string(window_.count()),
            "--mask",
            family == AF_INET6 ? "::" : "0.0.0.0"};
}

std::optional<std::string> RedirectLease::start(bool ipv4, bool ipv6) {
    // Assigning to thread_ while it is still joinable would terminate the process, so an earlier
    // run is joined first.
    stop();
    ipv4_ = ipv4;
    ipv6_ = ipv6;
    // The list lives in the namespace of the rules: opened from a thread that went there.
    std::string error;
    // setns moves only the calling thread, so a short-lived one goes and the caller stays where it
    // is. The path uses thread-self because /proc/self would show the main thread's namespace.
    std::thread opener([&] {
        if (netnsFd_ >= 0 && setns(netnsFd_, CLONE_NEWNET) != 0) {
            error = std::string("entering the network namespace: ") + std::strerror(errno);
            return;
        }
        const std::string path = "/proc/thread-self/net/xt_recent/" + name_;
        listFd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (listFd_ < 0) error = "opening " + path + ": " + std::strerror(errno);
    });
    opener.join();
    if (!error.empty()) return error;
    if (!renew()) {
        // Copied before close, which may change errno.
        std::string why = std::strerror(errno);
        close(listFd_), listFd_ = -1;
        return "renewing the DNS redirect's lease: " + why;
    }
    std::lock_guard lock(mutex_);
    // stop left this true; the new thread would otherwise exit at once.
    stopping_ = false;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) renew();
    });
    return std::nullopt;
}

void RedirectLease::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Closed only after the join, as the thread writes through it.
    if (listFd_ >= 0) close(listFd_), listFd_ = -1;
}

bool RedirectLease::renew() {
    // One entry per write, each from the start of the file (the list refuses any other
    // offset); "+" adds the entry or stamps it anew.
    auto add = [this](const char* entry, std::size_t length) {
        return lseek(listFd_, 0, SEEK_SET) == 0 &&
               ::write(listFd_, entry, length) == static_cast<ssize_t>(length);
    };
    bool ok = true;
    if (ipv4_) ok = add("+0.0.0.0", 8) && ok;
    // add stands before ok so that IPv6 is renewed even when IPv4 failed.
    if (ipv6_) ok = add("+::", 3) && ok;
    return ok;
}

}  // namespace velmora
