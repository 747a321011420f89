// The load of bench/flows.sh: new TCP connections per second.
//
//   ConnectRate serve ADDRESS PORT                 accepts and closes connections until killed
//   ConnectRate connect ADDRESS PORT SECONDS THREADS [PER_SECOND]
//       opens and closes connections for SECONDS on THREADS threads; prints
//       "connections N seconds S rate R failures F connect_us C" (C: the mean time one
//       connect took); with PER_SECOND, each thread starts a connection that often and waits
//       in between, for the cost of a connection at a low rate
//
// The connecting side closes with a reset (linger 0), so no local port waits in TIME_WAIT and
// conntrack forgets each connection at once: every connection is a new flow.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

sockaddr_in address(const char* host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host, &a.sin_addr);
    return a;
}

int serve(const char* host, int port) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = address(host, port);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4096)) {
        std::perror("listen");
        return 1;
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([listener] {
            for (;;) {
                int fd = accept(listener, nullptr, nullptr);
                if (fd >= 0) close(fd);
            }
        });
    }
    for (auto& t : threads) t.join();
    return 0;
}

int connectLoop(const char* host, int port, double seconds, int threadCount, double perSecond) {
    using Clock = std::chrono::steady_clock;
    const sockaddr_in target = address(host, port);
    std::atomic<long> connections{0}, failures{0};
    std::atomic<long long> connectNanoseconds{0};
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    const auto gap = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(perSecond > 0 ? 1 / perSecond : 0));
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&] {
            const linger reset{1, 0};
            auto next = Clock::now();
            while (Clock::now() < end) {
                if (perSecond > 0) {
                    std::this_thread::sleep_until(next);
                    next += gap;
                }
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                const auto before = Clock::now();
                if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
                    ++connections;
                    connectNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              Clock::now() - before)
                                              .count();
                } else {
                    ++failures;
                }
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(fd);
            }
        });
    }
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long made = connections.load();
    std::printf("connections %ld seconds %.2f rate %.0f failures %ld connect_us %.1f\n", made,
                elapsed, made / elapsed, failures.load(),
                made > 0 ? connectNanoseconds.load() / 1e3 / made : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0) return serve(argv[2], std::atoi(argv[3]));
    if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "connect") == 0)
        return connectLoop(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atoi(argv[5]),
                           argc == 7 ? std::atof(argv[6]) : 0);
    std::fprintf(stderr,
                 "usage: ConnectRate serve ADDRESS PORT | connect ADDRESS PORT SECONDS THREADS "
                 "[PER_SECOND]\n");
    return 64;
}
