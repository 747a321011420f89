#pragma once
// The extension's end of the control channel: it listens on the service's socket, serves the
// six requests of the app's protocol to every peer that passed the peer check, keeps the list
// of connected apps behind a lock of its own and broadcasts prompts and live deltas to them.
//
// Lock order: the client list's lock is never held while a message is sent or the core is
// called; the core may count the apps while it holds its own lock.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filter/core/AppClients.hpp"
#include "filter/extension/XPCServerCore.hpp"
#include "platform/base/Dispatch.hpp"
#include "platform/channel/ChannelListener.hpp"

namespace velmora {

struct XPCServerConfig {
    std::string socketPath;    // channelSocketPath(the bundle's service name)
    std::string shortVersion;  // the bundle's short version; "1.0" when empty
    PeerCheck peerCheck;       // the team requirement; a peer that fails never reaches a handler
    Queue* utilityQueue = nullptr;  // where blocklists are installed; inline when absent
    ChannelLimits limits;
    std::size_t workerThreads = 8;  // threads for the connections' own queues
    // Connections one user other than root may hold open (see ChannelListenerOptions).
    std::size_t connectionsPerUser = kDefaultConnectionsPerUser;
};

// "The firewall didn't understand that request. Update the app and the extension together."
extern const char* const kUndecodableCommandMessage;

class ExtensionXPCServer : public AppClients {
  public:
    explicit ExtensionXPCServer(XPCServerConfig config);
    ~ExtensionXPCServer() override;

    ExtensionXPCServer(const ExtensionXPCServer&) = delete;
    ExtensionXPCServer& operator=(const ExtensionXPCServer&) = delete;

    // Listens first, then makes the core (makeCore is called once, on this thread). Requests
    // that arrive meanwhile wait for the core. False with the reason when the socket cannot be
    // set up; the core is then not made. An exception from makeCore stops the listener and
    // is passed on.
    bool start(const std::function<XPCServerCore&()>& makeCore, std::string* error);
    // Stops listening and closes every connection.
    void stop();

    std::size_t connectedCount() const override;
    void showPrompt(const PromptRequest& request) override;
    void dismissPrompt(const UUID& promptID) override;
    void pushDelta(const LiveDelta& delta) override;

  private:
    using Connection = std::shared_ptr<ChannelConnection>;

    ConnectionHandlers accept(const Connection& connection);
    void remove(const Connection& connection);
    void handle(const Connection& connection, ChannelMessage message);
    void broadcast(const std::string& frame);
    // Waits until the core exists; nullptr when it could not be made.
    XPCServerCore* core();

    void handleRegister(XPCServerCore& core, const Connection& connection, std::uint64_t id);
    void handleFetchSnapshot(XPCServerCore& core, const Connection& connection, std::uint64_t id);
    void handlePerform(XPCServerCore& core, const Connection& connection, std::uint64_t id,
                       const std::string& body);
    void handleQuery(XPCServerCore& core, const Connection& connection, std::uint64_t id,
                     const std::string& body);
    void handleAnswerPrompt(XPCServerCore& core, const std::string& body);
    void handleInstallBlocklist(XPCServerCore& core, const Connection& connection, std::uint64_t id,
                                std::string listID, std::int64_t version, std::string text);

    const XPCServerConfig config_;
    std::unique_ptr<ChannelListener> listener_;

    mutable std::mutex lock_;  // guards clients_ only
    std::vector<Connection> clients_;

    std::mutex coreMutex_;
    std::condition_variable coreReady_;
    XPCServerCore* core_ = nullptr;
    bool coreAbandoned_ = false;
};

}  // namespace velmora
