#pragma once
// The link to the filtering service over its control socket. It owns at most one connection,
// turns the channel's callback-style requests into calls that always complete, and hands the
// service's pushes to the owner. Everything it delivers (replies, fallbacks and callbacks) runs
// on the main queue given at construction, in the order the service's messages arrived.
//
// Before it sends anything it checks the server: the socket must belong to root (the installed
// service) or to the app's own user (a development run), and the process behind it, where it
// can be inspected, must be vouched for as the maker's by the code-identity layer.
//
// A call that the service never answers still ends: after a time-out it completes with its
// fallback and the stall is logged; the connection stays.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/FilterLink.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

class Logger;

struct XPCClientOptions {
    // The service's socket; empty for the runtime directory's socket of the service name.
    std::string socketPath;
    // Decides whether the process serving the socket may be used: (pid, uid, pidfd or -1).
    // Empty for the standard check (owner root or this user, vouched as the maker's).
    std::function<bool(int pid, std::uint32_t uid, int pidfd)> serverCheck;
    // Seconds after which an unanswered call completes with its fallback.
    double callTimeout = 60;
    double installBlocklistTimeout = 600;
    // Where stalls and refused servers are logged; empty for the app's system log.
    std::shared_ptr<Logger> logger;
};

// The socket the app talks to: VELMORA_RUNTIME_DIR (else /run/velmoravpn) and the service name.
std::string defaultServiceSocketPath();

class XPCClient final : public FilterLink {
  public:
    explicit XPCClient(std::shared_ptr<SerialQueue> mainQueue, XPCClientOptions options = {});
    // Closes the connection; calls still waiting get their fallbacks on the main queue.
    ~XPCClient() override;

    XPCClient(const XPCClient&) = delete;
    XPCClient& operator=(const XPCClient&) = delete;

    void setCallbacks(FilterLinkCallbacks callbacks) override;
    void connect() override;
    bool isConnected() const override;
    void handleDisconnect() override;

    void fetchSnapshot(SnapshotReply reply) override;
    void perform(const FilterCommand& command, CommandReply reply) override;
    void query(const HistoryQuery& query, QueryReply reply) override;
    void installBlocklist(const std::string& listID, std::int64_t version, std::string text,
                          CountReply reply) override;
    void answer(const PromptDecision& decision) override;

    // The shared state the channel's handlers reach; it outlives the client while they run.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace velmora
