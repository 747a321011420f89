// The load of bench/flows.sh: new TCP connections per second.
//
//   ConnectRate serve ADDRESS PORT                 accepts and closes connections until killed
//   ConnectRate connect ADDRESS PORT SECONDS THREADS
//       opens and closes connections for SECONDS on THREADS threads; prints
//       "connections N seconds S rate R failures F"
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

int connectLoop(const char* host, int port, double seconds, int threadCount) {
    const sockaddr_in target = address(host, port);
    std::atomic<long> connections{0}, failures{0};
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&] {
            const linger reset{1, 0};
            while (std::chrono::steady_clock::now() < end) {
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
                    ++connections;
                } else {
                    ++failures;
                }
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(fd);
            }
        });
    }
    for (auto& t : threads) t.join();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("connections %ld seconds %.2f rate %.0f failures %ld\n", connections.load(),
                elapsed, connections.load() / elapsed, failures.load());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0) return serve(argv[2], std::atoi(argv[3]));
    if (argc == 6 && std::strcmp(argv[1], "connect") == 0)
        return connectLoop(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atoi(argv[5]));
    std::fprintf(stderr,
                 "usage: ConnectRate serve ADDRESS PORT | connect ADDRESS PORT SECONDS THREADS\n");
    return 64;
}
