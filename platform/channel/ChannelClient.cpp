#include "platform/channel/ChannelClient.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/channel/ChannelSocket.hpp"

namespace velmora {

namespace {

// Once the service has checked this process, its socket must not be taken: a process of the
// same user could pull the descriptor out (pidfd_getfd) or steer this one while it is dumpable.
// A service of another user (root, when installed) is let in to inspect a non-dumpable process
// by its privilege; a service of our own user is not, and that user could debug the service
// itself anyway, so towards it the process stays as it is. Never undone.
void protectTheConnection(const std::string& socketPath) {
    struct stat info {};
    if (::stat(socketPath.c_str(), &info) == 0 && info.st_uid == ::geteuid()) return;
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace

struct ChannelClient::State {
    ChannelClientOptions options;
    std::shared_ptr<ChannelLoop> ownLoop;
    std::shared_ptr<ChannelConnection> connection;
    PeerCredentials server;

    std::mutex mutex;
    bool ended = false;
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, ReplyHandler> pending;

    void onMessage(ChannelConnection& from, ChannelMessage message) {
        if (message.kind == ChannelMessage::Kind::reply) {
            ReplyHandler handler;
            {
                std::lock_guard lock(mutex);
                auto it = pending.find(message.id.value_or(0));
                if (it == pending.end()) return;  // not ours, or already ended
                handler = std::move(it->second);
                pending.erase(it);
            }
            handler(std::move(message));
            return;
        }
        if (message.id || !options.acceptedCalls.count(message.selector)) {
            // The server only pushes calls without reply, and only known ones.
            from.close();
            return;
        }
        if (options.onPush) options.onPush(message);
    }

    void onClosed() {
        std::unordered_map<std::uint64_t, ReplyHandler> abandoned;
        {
            std::lock_guard lock(mutex);
            ended = true;
            abandoned.swap(pending);
        }
        for (auto& [id, handler] : abandoned) handler(std::nullopt);
        if (options.onDisconnected) options.onDisconnected();
    }
};

std::shared_ptr<ChannelClient> ChannelClient::connect(ChannelClientOptions options,
                                                      ChannelConnectError* error,
                                                      std::string* detail) {
    auto report = [&](ChannelConnectError kind, const std::string& text) {
        if (error) *error = kind;
        if (detail) *detail = text;
        return nullptr;
    };
    protectTheConnection(options.path);
    const int fd = connectUnixSocket(options.path);
    if (fd < 0) {
        return report(ChannelConnectError::unreachable,
                      "cannot connect to " + options.path + ": " + std::strerror(errno));
    }
    PeerCredentials server;
    if (!readPeerCredentials(fd, server)) {
        ::close(fd);
        return report(ChannelConnectError::unreachable, "no peer credentials on " + options.path);
    }
    // Nothing is read from a server that fails the check.
    if (!options.peerCheck || !options.peerCheck(server.pid, server.uid, server.pidfd)) {
        ::close(fd);
        if (server.pidfd >= 0) ::close(server.pidfd);
        return report(ChannelConnectError::peerRejected,
                      "the process serving " + options.path + " failed the peer check");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    auto state = std::make_shared<State>();
    state->server = server;
    std::shared_ptr<ChannelLoop> loop = options.loop;
    if (!loop) {
        std::string why;
        loop = state->ownLoop = ChannelLoop::create(1, &why);
        if (!loop) {
            ::close(fd);
            if (server.pidfd >= 0) ::close(server.pidfd);
            return report(ChannelConnectError::unreachable, why);
        }
    }
    const ChannelLimits limits = options.limits;
    state->options = std::move(options);
    // The handlers hold the state until the connection has closed.
    state->connection = loop->adopt(fd, server, limits, [state](const auto& connection) {
        std::weak_ptr<ChannelConnection> weak = connection;
        return ConnectionHandlers{[state, weak](ChannelMessage message) {
                                      if (auto from = weak.lock()) {
                                          state->onMessage(*from, std::move(message));
                                      }
                                  },
                                  [state] { state->onClosed(); }};
    });
    if (!state->connection) {
        return report(ChannelConnectError::unreachable, "the channel loop has stopped");
    }
    if (error) *error = ChannelConnectError::none;
    return std::shared_ptr<ChannelClient>(new ChannelClient(std::move(state)));
}

ChannelClient::~ChannelClient() {
    close();
    // An own loop ends here and runs the close handling before it returns.
    if (state_->ownLoop) state_->ownLoop->shutdown();
}

void ChannelClient::call(std::string_view selector, nlohmann::json args, std::string body,
                         ReplyHandler onReply) {
    if (!onReply) onReply = [](std::optional<ChannelMessage>) {};
    std::uint64_t id = 0;
    bool ended;
    {
        std::lock_guard lock(state_->mutex);
        ended = state_->ended;
        if (!ended) {
            id = state_->nextId++;
            state_->pending.emplace(id, std::move(onReply));
        }
    }
    if (ended) {
        if (onReply) onReply(std::nullopt);
        return;
    }
    if (state_->connection->send(
            ChannelMessage::call(std::string(selector), id, std::move(args), std::move(body)))) {
        return;
    }
    // Not sent: end the call here unless the close handling has already done so.
    ReplyHandler handler;
    {
        std::lock_guard lock(state_->mutex);
        if (auto it = state_->pending.find(id); it != state_->pending.end()) {
            handler = std::move(it->second);
            state_->pending.erase(it);
        }
    }
    if (handler) handler(std::nullopt);
}

bool ChannelClient::send(std::string_view selector, nlohmann::json args, std::string body) {
    return state_->connection->send(ChannelMessage::call(std::string(selector), std::nullopt,
                                                         std::move(args), std::move(body)));
}

void ChannelClient::close() {
    state_->connection->close();
}

bool ChannelClient::isConnected() const {
    return state_->connection->isOpen();
}

const PeerCredentials& ChannelClient::server() const {
    return state_->server;
}

}  // namespace velmora
