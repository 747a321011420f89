/*
 * Keeps at most one channel link to the filtering service and brings its replies and pushes to the
 * owner on the main queue. connect puts a link in place, checks the socket and the peer, then
 * registers; the owner hears onConnected once that is answered. A call with a reply goes through
 * Once, which settles the race between reply, time-out and teardown and ends in a result or a
 * fallback. Teardown takes the link and its pending calls away under one lock. Queued deliveries
 * and channel handlers hold the state weakly, so they do nothing once it is gone.
 */
#include "app/core/XPCClient.hpp"

#include <map>
#include <mutex>
#include <optional>

#include "model/Json.hpp"
#include "platform/base/BundleInfo.hpp"
#include "platform/base/Logger.hpp"
#include "platform/channel/ControlProtocol.hpp"
#include "platform/channel/FilterClient.hpp"
#include "platform/channel/ServiceServerCheck.hpp"

namespace velmora {

namespace {

constexpr const char* kAppLogSubsystem = "net.velmoravpn.firewall.app";

std::shared_ptr<Logger> appChannelLogger() {
    // Static, so the clients that bring no logger of their own share this one.
    static const auto logger = std::make_shared<Logger>(
        kAppLogSubsystem, "xpc", std::make_shared<SystemLogSink>(kAppLogSubsystem, false));
    return logger;
}

// Guards one call: whichever of the reply, the teardown and the time-out comes first completes
// it; the others find it done.
class Once {
  public:
    explicit Once(std::function<void(std::optional<std::string>)> complete)
        : complete_(std::move(complete)) {}

    // True when this completion was the one that counted.
    bool complete(std::optional<std::string> raw) {
        // The action and the watchdog are moved out under the lock but used after it is released,
        // so the action does not run with this mutex held.
        std::function<void(std::optional<std::string>)> action;
        std::unique_ptr<PendingJob> watchdog;
        {
            std::lock_guard lock(mutex_);
            if (done_) return false;
            done_ = true;
            action = std::move(complete_);
            watchdog = std::move(watchdog_);
        }
        if (watchdog) watchdog->cancel();
        action(std::move(raw));
        return true;
    }

    // The call may be completed before its timer is stored, for example by a teardown just after
    // it became pending. The timer is then cancelled at once instead of being kept for a finished
    // call.
    void setWatchdog(std::unique_ptr<PendingJob> watchdog) {
        std::unique_lock lock(mutex_);
        if (done_) {
            lock.unlock();
            watchdog->cancel();
            return;
        }
        watchdog_ = std::move(watchdog);
    }

  private:
    std::mutex mutex_;
    bool done_ = false;
    std::function<void(std::optional<std::string>)> complete_;
    std::unique_ptr<PendingJob> watchdog_;
};

// One connection attempt and, once made, its channel client.
struct Link {
    // Null while the connection is still being made. The link is already the current one then, but
    // calls made in that time get their fallback.
    std::shared_ptr<FilterClient> client;
};

}  // namespace

std::string defaultServiceSocketPath() {
    return channelSocketPath(kDefaultMachServiceName);
}

// The mutex guards the fields declared below it. The queue and the options are set in the client's
// constructor and only read afterwards, so they are used without it. The state is shared so that
// jobs and handlers can hold weak pointers to it.
struct XPCClient::State : std::enable_shared_from_this<State> {
    std::shared_ptr<SerialQueue> main;
    XPCClientOptions options;

    mutable std::mutex mutex;
    FilterLinkCallbacks callbacks;
    std::shared_ptr<Link> link;  // the connection object: none while Idle
    // Turns true when the service has answered register, not when the channel opens.
    bool connected = false;
    std::uint64_t nextCall = 1;
    std::map<std::uint64_t, std::shared_ptr<Once>> pending;  // calls of the current link

    // Posts a callback; it is read from the field when it runs.
    template <class Pick, class... A>
    void deliver(Pick pick, A... args) {
        // Callers hold the mutex here and the job takes it again, so this relies on the queue
        // running the job later and not in place.
        main->async([weak = weak_from_this(), pick, args...] {
            auto self = weak.lock();
            if (!self) return;
            std::unique_lock lock(self->mutex);
            // The callback is copied and the lock released before it runs, so it may call back
            // into the client without a deadlock.
            auto callback = pick(self->callbacks);
            lock.unlock();
            if (callback) callback(args...);
        });
    }

    // Tears the given link down (the current one when null); silent when it is not current.
    // The channel's own thread may be the caller, so the client normally ends on the main queue;
    // the destructor, on the main thread already, ends it at once.
    void teardown(const std::shared_ptr<Link>& which, bool tellOwner, bool releaseNow = false) {
        std::shared_ptr<Link> old;
        std::map<std::uint64_t, std::shared_ptr<Once>> abandoned;
        {
            std::lock_guard lock(mutex);
            // A late disconnect of an earlier link is not the current one and so cannot end its
            // successor. With no link at all the owner is not told, so a second teardown gives no
            // second onDisconnected.
            if (!link || (which && which != link)) {
                if (!which) connected = false;
                return;
            }
            old = std::move(link);
            connected = false;
            // These completions run with the mutex held, so what they call must not take it. Those
            // made by onMain only convert the value and queue the reply.
            abandoned.swap(pending);
            // Under the lock, so that nothing of the old link is delivered after the disconnect:
            // first the waiting calls' fallbacks, then the one onDisconnected.
            for (auto& [id, once] : abandoned) once->complete(std::nullopt);
            if (tellOwner) deliver([](const FilterLinkCallbacks& c) { return c.onDisconnected; });
        }
        // A link torn down while connecting has no client yet; connect notices that it is no
        // longer current and closes the new client itself.
        if (old->client) {
            // Closed outside the lock, because the disconnect handler takes the same mutex. Should
            // closing run it, it finds the link already replaced and does nothing.
            old->client->close();
            if (releaseNow) {
                old->client.reset();
            } else {
                main->async([client = std::move(old->client)]() mutable { client.reset(); });
            }
        }
    }

    // Starts one call with a reply: `send` makes the request with the completion it is given,
    // `finish` turns the raw reply (nothing for the fallback) into the caller's result.
    void call(
        const char* name, double timeout,
        std::function<void(FilterClient&, std::function<void(std::optional<std::string>)>)> send,
        std::function<void(std::optional<std::string>)> finish) {
        auto once = std::make_shared<Once>(std::move(finish));
        std::shared_ptr<FilterClient> client;
        std::uint64_t id = 0;
        {
            std::lock_guard lock(mutex);
            // Only a client is needed, not a finished registration, so a call may go out before
            // onConnected.
            if (link && link->client) {
                // This copy keeps the client alive through the send even if another thread tears
                // the link down meanwhile.
                client = link->client;
                id = nextCall++;
                // Entered before the request is sent, so a teardown from here on finds the call
                // and gives it its fallback.
                pending.emplace(id, once);
            }
        }
        if (!client) {
            once->complete(std::nullopt);
            return;
        }
        // Erasing an id that a teardown already removed does nothing, so both the reply and the
        // time-out may run this.
        auto forget = [weak = weak_from_this(), id] {
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->mutex);
                self->pending.erase(id);
            }
        };
        // The timer is set before the request goes out, so even an immediate reply finds it and
        // cancels it.
        once->setWatchdog(main->asyncAfterCancellable(
            timeout, [once, forget, logger = options.logger, name, timeout] {
                if (once->complete(std::nullopt)) {
                    logger->error(
                        "%{public}s got no reply in %ld s, completing with its "
                        "fallback",
                        name, static_cast<long>(timeout));
                }
                forget();
            }));
        send(*client, [once, forget](std::optional<std::string> raw) {
            once->complete(std::move(raw));
            forget();
        });
    }

    // Hands a completed value to its caller on the main queue.
    template <class R>
    std::function<void(std::optional<std::string>)> onMain(
        std::function<R(std::optional<std::string>)> convert, std::function<void(R)> reply) {
        // Captures the queue and not the state, so a completion that outlives the state still
        // reaches its caller.
        return [main = main, convert = std::move(convert),
                reply = std::move(reply)](std::optional<std::string> raw) {
            // Decoded here, off the main queue.
            R value = convert(std::move(raw));
            main->async([reply, value = std::move(value)]() mutable {
                if (reply) reply(std::move(value));
            });
        };
    }

    // A call that sends one JSON payload (empty when it could not be encoded) and reads the
    // reply as Result, which is the fallback when there is none or it does not decode.
    template <class Result>
    void dataCall(const char* name,
                  void (FilterClient::*method)(std::string, FilterClient::TextReply),
                  std::optional<std::string> payload, Result fallback,
                  std::function<void(Result)> reply) {
        // perform and query differ in the client method, the payload and the fallback, and the
        // member pointer carries the first of these.
        call(
            name, options.callTimeout,
            [method, body = payload.value_or(std::string())](FilterClient& client,
                                                             auto done) mutable {
                (client.*method)(std::move(body), std::move(done));
            },
            onMain<Result>(
                [fallback = std::move(fallback)](std::optional<std::string> raw) {
                    if (!raw) return fallback;
                    return json::tryDecode<Result>(*raw).value_or(fallback);
                },
                std::move(reply)));
    }

    template <class T, class Pick>
    void pushed(const std::shared_ptr<Link>& from, const T& value, Pick pick) {
        // The comparison and the queuing share one hold of the lock. A push is therefore either
        // queued ahead of the link's onDisconnected or dropped, but does not follow it.
        std::lock_guard lock(mutex);
        if (link != from) return;
        deliver(pick, value);
    }

    FilterClientHandlers handlersFor(const std::shared_ptr<Link>& forLink) {
        std::weak_ptr<State> weak = weak_from_this();
        // The link owns the client these handlers are given to, so holding the link strongly here
        // could keep both alive for good.
        std::weak_ptr<Link> weakLink = forLink;
        FilterClientHandlers handlers;
        handlers.onShowPrompt = [weak, weakLink](const std::string& body) {
            auto self = weak.lock();
            auto from = weakLink.lock();
            auto request = json::tryDecode<PromptRequest>(body);
            // A body that does not decode is dropped without a log entry, and the link stays up.
            if (!self || !from || !request) return;
            self->pushed(from, *request, [](const FilterLinkCallbacks& c) { return c.onPrompt; });
        };
        handlers.onDismissPrompt = [weak, weakLink](const std::string& text) {
            auto self = weak.lock();
            auto from = weakLink.lock();
            auto id = UUID::parse(text);
            if (!self || !from || !id) return;
            self->pushed(from, *id, [](const FilterLinkCallbacks& c) { return c.onDismissPrompt; });
        };
        handlers.onPushDelta = [weak, weakLink](const std::string& body) {
            auto self = weak.lock();
            auto from = weakLink.lock();
            auto delta = json::tryDecode<LiveDelta>(body);
            if (!self || !from || !delta) return;
            self->pushed(from, *delta, [](const FilterLinkCallbacks& c) { return c.onDelta; });
        };
        handlers.onDisconnected = [weak, weakLink] {
            auto self = weak.lock();
            auto from = weakLink.lock();
            if (self && from) self->teardown(from, true);
        };
        return handlers;
    }

    void connect() {
        auto attempt = std::make_shared<Link>();
        {
            std::lock_guard lock(mutex);
            if (link) return;  // also one that has not registered yet
            // Set before the slow connecting steps, so a second connect returns early and a
            // teardown in the meantime can be noticed below.
            link = attempt;
            connected = false;
        }
        const std::string path =
            options.socketPath.empty() ? defaultServiceSocketPath() : options.socketPath;
        std::string why;
        std::unique_ptr<FilterClient> made;
        // The socket's owner is checked before connecting, and the peer check is then handed to
        // the connection itself. Failing either one is logged as a refusal.
        if (serviceSocketOwnerAccepted(path, &why)) {
            PeerCheck check =
                options.serverCheck ? PeerCheck(options.serverCheck) : servicePeerCheck();
            ChannelConnectError error = ChannelConnectError::none;
            made =
                FilterClient::connect(path, std::move(check), handlersFor(attempt), &error, &why);
            // Other failures to connect go unlogged here; the owner learns of them through
            // onDisconnected.
            if (!made && error == ChannelConnectError::peerRejected) {
                options.logger->error("refused the service at %{public}s: %{public}s", path, why);
            }
        } else {
            options.logger->error("refused the service at %{public}s: %{public}s", path, why);
        }
        std::shared_ptr<FilterClient> client = std::move(made);
        {
            std::lock_guard lock(mutex);
            // If the link was torn down during the connect, the attempt stays without a client and
            // the test below closes the new one.
            if (link == attempt) attempt->client = client;
        }
        if (!client || attempt->client != client) {
            // Unreachable, refused, or torn down while connecting.
            if (client) client->close();
            // Tells the owner only if this attempt is still current; if a teardown already took
            // it, this is silent.
            teardown(attempt, true);
            return;
        }
        registerWith(attempt, client);
    }

    void registerWith(const std::shared_ptr<Link>& attempt,
                      const std::shared_ptr<FilterClient>& client) {
        // Not entered in the pending calls: its completion takes the state's mutex, which teardown
        // holds while it completes those.
        auto once = std::make_shared<Once>(
            [weak = weak_from_this(),
             weakLink = std::weak_ptr<Link>(attempt)](std::optional<std::string> version) {
                auto self = weak.lock();
                auto from = weakLink.lock();
                if (!self || !from) return;
                if (!version) {
                    // No answer to register: the connection is of no use.
                    self->teardown(from, true);
                    return;
                }
                std::lock_guard lock(self->mutex);
                // An answer that arrives after a teardown must not mark the client as connected.
                if (self->link != from) return;
                // The flag is set and onConnected queued under one lock, so a teardown cannot put
                // its onDisconnected in front.
                self->connected = true;
                self->deliver([](const FilterLinkCallbacks& c) { return c.onConnected; }, *version);
            });
        once->setWatchdog(main->asyncAfterCancellable(
            options.callTimeout, [once, logger = options.logger, timeout = options.callTimeout] {
                if (once->complete(std::nullopt)) {
                    logger->error("register: got no reply in %ld s, closing",
                                  static_cast<long>(timeout));
                }
            }));
        client->registerApp(
            [once](std::optional<std::string> version) { once->complete(std::move(version)); });
    }
};

XPCClient::XPCClient(std::shared_ptr<SerialQueue> mainQueue, XPCClientOptions options)
    : state_(std::make_shared<State>()) {
    state_->main = std::move(mainQueue);
    if (!options.logger) options.logger = appChannelLogger();
    state_->options = std::move(options);
}

XPCClient::~XPCClient() {
    {
        std::lock_guard lock(state_->mutex);
        // Cleared first, so deliveries already queued find no callback to run. Calls still waiting
        // get their fallback from the teardown that follows.
        state_->callbacks = {};
    }
    // Ends the channel here rather than on a main queue that may not run again.
    state_->teardown(nullptr, false, true);
}

// Deliveries already queued use the new callbacks, since they read the field when they run.
void XPCClient::setCallbacks(FilterLinkCallbacks callbacks) {
    std::lock_guard lock(state_->mutex);
    state_->callbacks = std::move(callbacks);
}

void XPCClient::connect() {
    state_->connect();
}

bool XPCClient::isConnected() const {
    std::lock_guard lock(state_->mutex);
    return state_->connected;
}

void XPCClient::handleDisconnect() {
    // Null stands for whichever link is current; while there is none this does nothing.
    state_->teardown(nullptr, true);
}

// Gives nothing both when no reply came and when the reply does not decode, so the caller cannot
// tell the two apart.
void XPCClient::fetchSnapshot(SnapshotReply reply) {
    state_->call(
        "fetchSnapshot:", state_->options.callTimeout,
        [](FilterClient& client, auto done) { client.fetchSnapshot(std::move(done)); },
        state_->onMain<std::optional<FilterSnapshot>>(
            [](std::optional<std::string> raw) -> std::optional<FilterSnapshot> {
                if (!raw) return std::nullopt;
                return json::tryDecode<FilterSnapshot>(*raw);
            },
            std::move(reply)));
}

void XPCClient::perform(const FilterCommand& command, CommandReply reply) {
    state_->dataCall<CommandResult>("perform:reply:", &FilterClient::perform,
                                    json::tryEncode(command), unreachableCommandResult(),
                                    std::move(reply));
}

void XPCClient::query(const HistoryQuery& query, QueryReply reply) {
    state_->dataCall<HistoryResult>("query:reply:", &FilterClient::query, json::tryEncode(query),
                                    emptyHistoryResult(), std::move(reply));
}

void XPCClient::installBlocklist(const std::string& listID, std::int64_t version, std::string text,
                                 CountReply reply) {
    // The count travels as its decimal text through the call's one completion.
    state_->call(
        "installBlocklist:version:text:reply:", state_->options.installBlocklistTimeout,
        [listID, version, text = std::move(text)](FilterClient& client, auto done) mutable {
            client.installBlocklist(listID, version, std::move(text),
                                    [done = std::move(done)](std::optional<std::int64_t> count) {
                                        // A count of 1200 travels as "1200" and is read back as
                                        // 1200. No count becomes 0, which the caller sees just
                                        // like a real count of 0.
                                        if (count) return done(std::to_string(*count));
                                        done(std::nullopt);
                                    });
        },
        state_->onMain<std::int64_t>([](std::optional<std::string> raw)
                                         -> std::int64_t { return raw ? std::stoll(*raw) : 0; },
                                     std::move(reply)));
}

// Sent without a completion or a time-out: with no client the decision is dropped and the caller
// is not told. The client is copied under the lock and used after it.
void XPCClient::answer(const PromptDecision& decision) {
    std::shared_ptr<FilterClient> client;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->link) client = state_->link->client;
    }
    if (!client) return;
    client->answerPrompt(json::tryEncode(decision).value_or(std::string()));
}

}  // namespace velmora
