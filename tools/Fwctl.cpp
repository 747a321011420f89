/*
 * Carries out one command line in three stages: check the arguments, connect a FilterClient, then
 * make one request or watch for pushes. Requests go through awaitReply, which turns the client's
 * callbacks into a blocking call, and a missing reply becomes kFwctlUnreachable. A watch works the
 * other way round: the handlers print pushes through Lines while the calling thread sleeps until
 * the time is up or the connection ends.
 */
#include "tools/Fwctl.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/base/BundleInfo.hpp"
#include "platform/channel/ControlProtocol.hpp"
#include "platform/channel/FilterClient.hpp"

namespace velmora {

namespace {

const char* const kUsage =
    "usage: fwctl [--socket PATH] register | snapshot | perform JSON | query JSON | answer JSON\n"
    "             | install-list ID VERSION FILE | watch SECONDS\n";

// Prints output lines whole, whichever thread they come from.
class Lines {
  public:
    explicit Lines(std::ostream& out) : out_(out) {}
    void print(const std::string& line) {
        std::lock_guard lock(mutex_);
        // The flush makes each pushed line visible at once to a program reading a watch through a
        // pipe.
        out_ << line << '\n' << std::flush;
    }

  private:
    std::ostream& out_;
    std::mutex mutex_;
};

// std::stoll stops at the first character it can't use, so comparing `used` with the length
// rejects trailing text: "7x" uses 1 of 2 characters. Empty, non-numeric or out-of-range text
// throws and gives false.
bool parseInteger(const std::string& text, std::int64_t& value) {
    std::size_t used = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

bool parseSeconds(const std::string& text, double& value) {
    std::size_t used = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    // "-1" parses in full but fails the sign test, and so does "nan", which compares false with
    // everything.
    return used == text.size() && value >= 0;
}

// Waits for the one reply of a request; nullopt when the extension went away first.
template <class T>
std::optional<T> awaitReply(
    const std::function<void(std::function<void(std::optional<T>)>)>& send) {
    // std::function needs a copyable callable and a promise can't be copied, so the callback
    // shares it through a pointer. The callback must run exactly once: a second set_value would
    // throw, and without a first one get() would block forever, as there is no timeout.
    auto promise = std::make_shared<std::promise<std::optional<T>>>();
    auto future = promise->get_future();
    send([promise](std::optional<T> value) { promise->set_value(std::move(value)); });
    return future.get();
}

}  // namespace

int runFwctl(const std::vector<std::string>& argsIn, const PeerCheck& peerCheck, std::ostream& out,
             std::ostream& err) {
    std::vector<std::string> args = argsIn;
    std::string socketPath = channelSocketPath(kDefaultMachServiceName);
    // The option counts only in first place and with a value. A lone "--socket" stays in args and
    // is turned down below as an unknown command.
    if (args.size() >= 2 && args[0] == "--socket") {
        socketPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    auto usage = [&] {
        err << kUsage;
        return kFwctlUsage;
    };
    if (args.empty()) return usage();
    // This refers into args, so args must not be changed from here on.
    const std::string& command = args[0];
    const std::size_t operands = args.size() - 1;

    // Everything the command line can get wrong is checked before connecting.
    std::int64_t version = 0;
    std::string listText;
    double seconds = 0;
    if (command == "register" || command == "snapshot") {
        if (operands != 0) return usage();
    } else if (command == "perform" || command == "query" || command == "answer") {
        // Only the number of operands is checked. The JSON goes out as typed, and judging it is
        // left to the extension.
        if (operands != 1) return usage();
    } else if (command == "install-list") {
        if (operands != 3 || !parseInteger(args[2], version)) return usage();
        std::ifstream file(args[3], std::ios::binary);
        if (!file) {
            err << "fwctl: cannot read " << args[3] << '\n';
            return kFwctlUsage;
        }
        std::ostringstream text;
        text << file.rdbuf();
        listText = text.str();
    } else if (command == "watch") {
        if (operands != 1 || !parseSeconds(args[1], seconds)) return usage();
    } else {
        return usage();
    }

    Lines lines(out);
    // Guards `disconnected`, which the onDisconnected handler sets and the watch reads.
    std::mutex mutex;
    std::condition_variable changed;
    bool disconnected = false;

    FilterClientHandlers handlers;
    // Other commands leave the push handlers unset, so a push can't mix with the reply on standard
    // output.
    if (command == "watch") {
        handlers.onShowPrompt = [&](const std::string& body) {
            // The selector already ends in its colon, so only a space is added: "showPrompt:
            // {...}".
            lines.print(std::string(kSelectorShowPrompt) + " " + body);
        };
        handlers.onDismissPrompt = [&](const std::string& id) {
            lines.print(std::string(kSelectorDismissPrompt) + " " + id);
        };
        handlers.onPushDelta = [&](const std::string& body) {
            lines.print(std::string(kSelectorPushDelta) + " " + body);
        };
    }
    handlers.onDisconnected = [&] {
        std::lock_guard lock(mutex);
        disconnected = true;
        changed.notify_all();
    };

    ChannelConnectError error = ChannelConnectError::none;
    std::string detail;
    auto client = FilterClient::connect(socketPath, peerCheck, handlers, &error, &detail);
    // A failed peer check ends here too, with `detail` saying what went wrong.
    if (!client) {
        err << "fwctl: " << detail << '\n';
        return kFwctlUnreachable;
    }
    auto unreachable = [&] {
        err << "fwctl: the extension closed the connection without replying\n";
        return kFwctlUnreachable;
    };
    using Text = std::optional<std::string>;
    auto printText = [&](const Text& reply) {
        if (!reply) return unreachable();
        lines.print(*reply);
        return kFwctlOK;
    };

    int status = kFwctlOK;
    if (command == "register") {
        status = printText(awaitReply<std::string>([&](auto done) { client->registerApp(done); }));
    } else if (command == "snapshot") {
        status =
            printText(awaitReply<std::string>([&](auto done) { client->fetchSnapshot(done); }));
    } else if (command == "perform") {
        status =
            printText(awaitReply<std::string>([&](auto done) { client->perform(args[1], done); }));
    } else if (command == "query") {
        status =
            printText(awaitReply<std::string>([&](auto done) { client->query(args[1], done); }));
    } else if (command == "answer") {
        // The answer has no reply, and the extension serves a connection only once it has
        // checked it, and only while its client holds it: a snapshot asked for after the
        // answer comes back once the answer has been handled, in order.
        if (!client->answerPrompt(args[1]) ||
            !awaitReply<std::string>([&](auto done) { client->fetchSnapshot(done); })) {
            // Reached when the answer could not be sent or the snapshot never came. The snapshot's
            // text is dropped, so a handled answer prints nothing.
            status = unreachable();
        }
    } else if (command == "install-list") {
        auto count = awaitReply<std::int64_t>(
            [&](auto done) { client->installBlocklist(args[1], version, listText, done); });
        // The comma expression prints the count and then yields kFwctlOK.
        status = count ? (lines.print(std::to_string(*count)), kFwctlOK) : unreachable();
    } else {  // watch
        std::unique_lock lock(mutex);
        // The predicate is also tested before sleeping, so a disconnect that came earlier is not
        // missed. The lock ends with this block, before client.reset(), so a late onDisconnected
        // can still take the mutex.
        const bool gone = changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                           [&] { return disconnected; });
        if (gone) {
            err << "fwctl: the extension closed the connection\n";
            status = kFwctlUnreachable;
        }
    }
    // The handlers print through `lines`: nothing may arrive once this frame is gone.
    client.reset();
    return status;
}

}  // namespace velmora
