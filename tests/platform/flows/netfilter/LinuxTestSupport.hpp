#pragma once
// Small helpers of the Linux flow-source tests: a provider that records what it is given, an
// echo server in the far namespace, and plain client sockets.

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/flows/ContentFilter.hpp"

namespace velmora::testing {

using namespace std::chrono_literals;

/// Applies the every-flow settings; answers flows with `verdictFor` (allow with reports when
/// unset) and records flows and reports.
class RecordingProvider : public ContentFilterProvider {
  public:
    std::function<FilterNewFlowVerdict(const FilterFlow&)> verdictFor;
    /// Runs on the host's thread before a report is recorded (it may hold that thread up).
    std::function<void(const FilterReport&)> whileReporting;

    void startFilter(FilterCompletion completion) override;
    void stopFilter(int reason, std::function<void()> completion) override;
    FilterNewFlowVerdict handleNewFlow(const FilterFlow& flow) override;
    void handleReport(const FilterReport& report) override;

    /// The first recorded flow that `match` accepts, waiting up to `limit`.
    std::optional<FilterFlow> waitForFlow(std::function<bool(const FilterFlow&)> match,
                                          std::chrono::milliseconds limit = 10s);
    /// The first recorded report of `event` for the flow `id` that `accept` (when set) takes.
    std::optional<FilterReport> waitForReport(
        const FlowIdentifier& id, FilterReportEvent event, std::chrono::milliseconds limit = 20s,
        std::function<bool(const FilterReport&)> accept = nullptr);
    std::vector<FilterFlow> flows() const;
    std::vector<FilterReport> reports() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FilterFlow> flows_;
    std::vector<FilterReport> reports_;
};

/// TCP (IPv4 and IPv6) and UDP echo server on `port` in the far namespace, on its own thread.
class FarEchoServer {
  public:
    /// `enterFar` moves the server thread into the far namespace.
    FarEchoServer(std::function<void()> enterFar, std::uint16_t port);
    ~FarEchoServer();

  private:
    void run(std::function<void()> enterFar, std::uint16_t port);
    int wakeFd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool listening_ = false;
};

/// Connects a TCP socket; returns the socket (>= 0) or -errno. Waits at most 10 s.
int connectTCP(const std::string& address, std::uint16_t port);
/// The local port of a socket.
std::uint16_t localPort(int fd);
/// Sends `bytes` and reads until `expect` bytes came back; false on error.
bool exchange(int fd, std::size_t bytes, std::size_t expect);
/// The pid in a flow's audit token (0 when the token names no process).
int tokenPid(const std::optional<Bytes>& token);

}  // namespace velmora::testing
