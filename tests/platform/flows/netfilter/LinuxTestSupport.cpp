/*
 * Gives the filter tests a provider that stores the flows and reports passed to it, an echo server
 * on a thread of its own, and blocking client calls. Filter callbacks append to vectors under a
 * mutex and signal a condition variable, on which test threads wait with a time limit. The echo
 * server's thread enters the other namespace, opens its sockets and serves them all from one poll
 * loop until the destructor wakes it through an eventfd. The client functions work on plain
 * descriptors that the caller closes.
 */
#include "LinuxTestSupport.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::testing {

void RecordingProvider::startFilter(FilterCompletion completion) {
    apply(FilterSettings::everyFlow(), std::move(completion));
}

void RecordingProvider::stopFilter(int, std::function<void()> completion) {
    completion();
}

// The flow is recorded before the verdict is worked out, so a test can find a flow whose verdict
// is still pending. verdictFor runs without mutex_, so it may block while other threads record or
// wait.
FilterNewFlowVerdict RecordingProvider::handleNewFlow(const FilterFlow& flow) {
    {
        std::lock_guard lock(mutex_);
        flows_.push_back(flow);
    }
    changed_.notify_all();
    return verdictFor ? verdictFor(flow) : FilterNewFlowVerdict::allowWithReports();
}

void RecordingProvider::handleReport(const FilterReport& report) {
    // Called before the lock is taken: while the callback blocks, the report stays invisible to
    // waiters but the recorded data can still be read.
    if (whileReporting) whileReporting(report);
    {
        std::lock_guard lock(mutex_);
        reports_.push_back(report);
    }
    changed_.notify_all();
}

// Each wake-up scans from the oldest flow, so one recorded before the call also counts. match runs
// with mutex_ held and must not call this object's locking methods, such as flows(). Empty after
// the time limit.
std::optional<FilterFlow> RecordingProvider::waitForFlow(
    std::function<bool(const FilterFlow&)> match, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<FilterFlow> found;
    changed_.wait_for(lock, limit, [&] {
        for (const FilterFlow& f : flows_)
            if (match(f)) {
                found = f;
                return true;
            }
        return false;
    });
    return found;
}

std::optional<FilterReport> RecordingProvider::waitForReport(const FlowIdentifier& id,
                                                             FilterReportEvent event,
                                                             std::chrono::milliseconds limit,
                                                             std::function<bool(const FilterReport&)> accept) {
    std::unique_lock lock(mutex_);
    std::optional<FilterReport> found;
    changed_.wait_for(lock, limit, [&] {
        // Reports without a flow are skipped. accept can pass over early reports, such as
        // statistics whose byte counts are still too low, and it too runs under mutex_.
        for (const FilterReport& r : reports_)
            if (r.flow && r.flow->identifier == id && r.event == event && (!accept || accept(r))) {
                found = r;
                return true;
            }
        return false;
    });
    return found;
}

std::vector<FilterFlow> RecordingProvider::flows() const {
    std::lock_guard lock(mutex_);
    return flows_;
}

std::vector<FilterReport> RecordingProvider::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

FarEchoServer::FarEchoServer(std::function<void()> enterFar, std::uint16_t port) {
    // Created before the thread starts, because run puts this descriptor into its poll set.
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this, enterFar, port] { run(enterFar, port); });
    std::unique_lock lock(mutex_);
    // Returns once run has set up its sockets, or after 10 s even if it has not.
    ready_.wait_for(lock, 10s, [this] { return listening_; });
}

FarEchoServer::~FarEchoServer() {
    std::uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
    }
    // The join comes before the close, since the thread polls wakeFd_ until it leaves its loop.
    thread_.join();
    close(wakeFd_);
}

void FarEchoServer::run(std::function<void()> enterFar, std::uint16_t port) {
    // Must come first: a socket belongs to the network namespace its thread is in when it is
    // created.
    enterFar();
    // Entry 0 stays the wake descriptor; the loops below start at 1 to skip it.
    std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}};
    std::vector<int> listeners;
    for (int family : {AF_INET, AF_INET6}) {
        for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
            int fd = socket(family, type | SOCK_CLOEXEC, 0);
            int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            // Without this the IPv6 wildcard socket would also claim the IPv4 port and clash with
            // the IPv4 socket bound to it.
            if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            // The zeroed address is the wildcard in both families, so only family and port are
            // filled in.
            sockaddr_storage ss{};
            socklen_t len;
            if (family == AF_INET) {
                auto* a = reinterpret_cast<sockaddr_in*>(&ss);
                a->sin_family = AF_INET;
                a->sin_port = htons(port);
                len = sizeof *a;
            } else {
                auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
                a->sin6_family = AF_INET6;
                a->sin6_port = htons(port);
                len = sizeof *a;
            }
            bind(fd, reinterpret_cast<sockaddr*>(&ss), len);
            if (type == SOCK_STREAM) {
                listen(fd, 64);
                listeners.push_back(fd);
            }
            fds.push_back({fd, POLLIN, 0});
        }
    }
    {
        std::lock_guard lock(mutex_);
        listening_ = true;
    }
    ready_.notify_all();
    auto isListener = [&](int fd) {
        for (int l : listeners)
            if (l == fd) return true;
        return false;
    };
    while (true) {
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        // Goes by index because accepting a connection appends to fds and may move its storage.
        // The new entry has revents 0, so it is first served after the next poll.
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            int type = 0;
            socklen_t tl = sizeof type;
            getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl);
            char buffer[65536];
            if (isListener(fd)) {
                int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) fds.push_back({c, POLLIN, 0});
            } else if (type == SOCK_DGRAM) {
                sockaddr_storage from{};
                socklen_t fl = sizeof from;
                ssize_t n =
                    recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n >= 0) sendto(fd, buffer, n, 0, reinterpret_cast<sockaddr*>(&from), fl);
            } else {
                ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    close(fd);
                    // Only marked here and erased after the pass, so that the indexes stay valid.
                    fds[i].fd = -1;
                } else {
                    send(fd, buffer, n, MSG_NOSIGNAL);
                }
            }
        }
        std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
    }
    for (std::size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
}

int connectTCP(const std::string& address, std::uint16_t port) {
    sockaddr_storage ss{};
    socklen_t len;
    int family = address.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a->sin_addr);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
        len = sizeof *a;
    }
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    timeval timeout{10, 0};
    // On Linux the send timeout also limits connect. Both timeouts stay on the returned socket, so
    // a later exchange on it cannot block forever in one call.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

std::uint16_t localPort(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

bool exchange(int fd, std::size_t bytes, std::size_t expect) {
    std::vector<char> out(bytes, 'x');
    if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
        return false;
    std::size_t got = 0;
    char buffer[4096];
    // TCP may return the echo in pieces, so the sizes are added up: 3000 bytes may come as 1448,
    // 1448 and 104. A closed connection or a timeout before expect is reached gives false.
    while (got < expect) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

int tokenPid(const std::optional<Bytes>& token) {
    // -1 marks a missing or short token, apart from a pid of 0 read out of a full one.
    if (!token || token->size() < 4) return -1;
    // Lowest byte first: 0x39 0x05 0x00 0x00 gives 57 + 5 * 256 = 1337.
    return static_cast<int>((*token)[0] | (*token)[1] << 8 | (*token)[2] << 16 | (*token)[3] << 24);
}

}  // namespace velmora::testing
