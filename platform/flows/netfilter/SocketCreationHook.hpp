#pragma once
// Which process made or last connected a socket, told by the kernel at the moment it happened.
//
// Small eBPF programs linked to the cgroup v2 root run when a process of the machine creates an
// IPv4/IPv6 socket, connects one, or sends a UDP datagram to an address; each records, under the
// socket's cookie, the calling process and the time (CLOCK_BOOTTIME). The owner lookup finds the
// cookie in the sock_diag answer it already asks for, so a brand-new socket needs no walk over
// /proc. Another (sock_ops) records each TCP connect as it goes out, by the connection's ends,
// until the socket closes: the first packet of a new outbound connection then finds its socket
// without asking sock_diag. The programs only record and always let the call through; their links die with this
// process's descriptors, so a crash or a second instance leaves nothing behind that matters.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

/// The process seen on a socket's last creation, connect or send, in the kernel's (initial) pid
/// numbering, which is this process's own (checked at load).
struct SocketCreator {
    int pid = 0;
    std::uint64_t bootNanoseconds = 0;  // CLOCK_BOOTTIME when it happened
};

/// The open TCP socket whose connect went out with a connection's two ends.
struct ConnectedSocket {
    std::uint64_t cookie = 0;
    std::uint64_t bootNanoseconds = 0;  // CLOCK_BOOTTIME when the connect went out
};

/// Where the socket owner cache learns of new sockets' creators; the hook, or a fake in tests.
class SocketCreators {
  public:
    virtual ~SocketCreators() = default;
    /// What is known of the socket with this cookie; none when nothing was recorded.
    virtual std::optional<SocketCreator> creator(std::uint64_t cookie) const = 0;
    /// The socket, still open, that connected from `local` to `remote` in the network namespace
    /// with cookie `netns` (addresses of `family`; IPv4 also for a dual-stack socket talking to
    /// a mapped address); none when no connect of it was recorded.
    virtual std::optional<ConnectedSocket> connectedSocket(
        std::uint64_t netns, int family, const std::array<std::uint8_t, 16>& local,
        std::uint16_t localPort, const std::array<std::uint8_t, 16>& remote,
        std::uint16_t remotePort) const {
        (void)netns, (void)family, (void)local, (void)localPort, (void)remote, (void)remotePort;
        return std::nullopt;
    }
};

class SocketCreationHook final : public SocketCreators {
  public:
    /// Loads the programs and links them to the cgroup v2 root; none, with the reason in
    /// `whyNot`, when that cannot be done (no privilege, no cgroup v2, the kernel refuses).
    static std::unique_ptr<SocketCreationHook> load(std::string& whyNot);

    /// The one the flow source shares, loaded on the first call and registered with the shared
    /// socket owner cache; unloaded when the last holder lets go. None (logged once, with the
    /// reason) when it cannot be loaded: owners then come from /proc alone.
    static std::shared_ptr<SocketCreationHook> acquireShared();

    ~SocketCreationHook() override;
    SocketCreationHook(const SocketCreationHook&) = delete;
    SocketCreationHook& operator=(const SocketCreationHook&) = delete;

    std::optional<SocketCreator> creator(std::uint64_t cookie) const override;
    std::optional<ConnectedSocket> connectedSocket(std::uint64_t netns, int family,
                                                   const std::array<std::uint8_t, 16>& local,
                                                   std::uint16_t localPort,
                                                   const std::array<std::uint8_t, 16>& remote,
                                                   std::uint16_t remotePort) const override;

    /// Why TCP connects are not recorded (the kernel refused the program, or it failed its
    /// check at load); empty when they are.
    const std::string& connectsWhyNot() const { return connectsWhyNot_; }

  private:
    SocketCreationHook() = default;
    /// Loads and links the program that records TCP connects as they go out, and checks it
    /// with a connect of its own; on failure records why and leaves it out.
    void loadConnects(int cgroupFd);
    bool checkConnects(std::string& whyNot) const;
    void dropConnects();

    static constexpr int kPrograms = 5;  // create, connect4/6, sendmsg4/6
    int map_ = -1;
    int programs_[kPrograms] = {-1, -1, -1, -1, -1};
    int links_[kPrograms] = {-1, -1, -1, -1, -1};
    int connects_ = -1;  // the map of open connections by their ends
    int connectsProgram_ = -1;
    int connectsLink_ = -1;
    std::string connectsWhyNot_;
};

/// The mount point of the cgroup v2 hierarchy's root, from a /proc/self/mountinfo text; none
/// when no cgroup2 file system is mounted at its root.
std::optional<std::string> cgroup2RootIn(const std::string& mountinfo);

}  // namespace velmora
