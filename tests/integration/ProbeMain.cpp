// integration_probe: a small client program that the integration tests start as a process of
// its own, so that it can be killed mid-call, copied without its signature, or stand for an
// app in a network namespace.
//
//   integration_probe register SOCKET         prints the version; exit 0, 3 without a reply,
//                                             2 when unreachable or the peer check fails
//   integration_probe call-and-hang SOCKET    sends a large list install, prints "sent", and
//                                             waits to be killed without reading the reply
//   integration_probe connect ADDRESS PORT N  TCP connect, send N bytes, read N back; exit 0,
//                                             1 when the connect fails, 4 when the exchange does
//   integration_probe resolve SERVER NAME udp|tcp ID
//                                             one type A query; prints "rcode R id I addresses
//                                             A,B"; exit 5 without an answer
//   integration_probe flood ADDRESS PORT N    as `nobody` (started as root): N TCP connections
//                                             that each send the 2 bytes of a DNS length and
//                                             nothing more; prints "open C" (those that
//                                             connected) and holds them until killed
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "DNSMessages.hpp"
#include "LinuxTestSupport.hpp"
#include "platform/channel/ChannelFrame.hpp"
#include "platform/channel/ControlProtocol.hpp"
#include "platform/channel/client/FilterClient.hpp"
#include "platform/channel/peercheck/TeamPeerCheck.hpp"
#include "tests/support/Unprivileged.hpp"

namespace {

using namespace velmora;

int registerOnce(const std::string& socketPath) {
    ChannelConnectError error = ChannelConnectError::none;
    auto client = FilterClient::connect(socketPath, teamPeerCheck(), {}, &error);
    if (!client) return 2;
    std::promise<std::optional<std::string>> version;
    client->registerApp([&](std::optional<std::string> v) { version.set_value(std::move(v)); });
    auto future = version.get_future();
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return 3;
    auto value = future.get();
    if (!value) return 3;
    std::printf("%s\n", value->c_str());
    return 0;
}

int callAndHang(const std::string& socketPath) {
    // Close-on-exec, as the service expects of every holder of a client's end.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
    std::string list;
    for (int i = 0; i < 200000; ++i) list += "host" + std::to_string(i) + ".hang.example\n";
    const std::string frame = encodeFrame(ChannelMessage::call(
        std::string(kSelectorInstallBlocklist), 1, {"ads_trackers", 9}, std::move(list)));
    for (std::size_t sent = 0; sent < frame.size();) {
        ssize_t n = write(fd, frame.data() + sent, frame.size() - sent);
        if (n <= 0) return 4;
        sent += static_cast<std::size_t>(n);
    }
    std::printf("sent\n");
    std::fflush(stdout);
    for (;;) pause();
}

int connectAndExchange(const char* host, int port, std::size_t bytes) {
    int fd = testing::connectTCP(host, static_cast<std::uint16_t>(port));
    if (fd < 0) {
        std::printf("connect: %s\n", std::strerror(-fd));
        return 1;
    }
    const bool exchanged = testing::exchange(fd, bytes, bytes);
    close(fd);
    if (!exchanged) return 4;
    std::printf("exchanged %zu\n", bytes);
    return 0;
}

int resolve(const std::string& server, const std::string& name, const std::string& transport,
            int id) {
    const std::string query = testing::dnsQuery(static_cast<std::uint16_t>(id), name);
    auto bytes =
        transport == "tcp" ? testing::askTCP(server, query) : testing::askUDP(server, query);
    auto reply = bytes ? testing::parseDNSReply(*bytes) : std::nullopt;
    if (!reply) return 5;
    std::string addresses;
    for (const std::string& a : reply->addresses) addresses += (addresses.empty() ? "" : ",") + a;
    std::printf("rcode %d id %d addresses %s\n", reply->rcode, reply->id, addresses.c_str());
    return 0;
}

int flood(const char* host, int port, int count) {
    auto nobody = testing::nobodyUser();
    if (!nobody || !testing::becomeUser(*nobody)) {
        std::printf("can't become nobody: %s\n", std::strerror(errno));
        return 2;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host, &to.sin_addr);
    // Connects all at once (a server at its limit may leave some waiting), then sends on each.
    std::vector<pollfd> waiting;
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        waiting.push_back({fd, POLLOUT, 0});
    }
    int open = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<pollfd> pending = waiting;
    while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
        if (poll(pending.data(), pending.size(), 1000) <= 0) continue;
        std::vector<pollfd> still;
        for (const pollfd& p : pending) {
            if (!p.revents) {
                still.push_back({p.fd, POLLOUT, 0});
                continue;
            }
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            const std::uint8_t start[2] = {0, 64};
            if (error == 0 && send(p.fd, start, 2, MSG_NOSIGNAL) == 2) ++open;
        }
        pending = std::move(still);
    }
    std::printf("open %d\n", open);
    std::fflush(stdout);
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "register" && argc == 3) return registerOnce(argv[2]);
    if (mode == "call-and-hang" && argc == 3) return callAndHang(argv[2]);
    if (mode == "connect" && argc == 5)
        return connectAndExchange(argv[2], std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10));
    if (mode == "resolve" && argc == 6)
        return resolve(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    if (mode == "flood" && argc == 5) return flood(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr,
                 "usage: integration_probe register SOCKET | call-and-hang SOCKET | "
                 "connect ADDRESS PORT BYTES | resolve SERVER NAME udp|tcp ID | "
                 "flood ADDRESS PORT N\n");
    return 64;
}
