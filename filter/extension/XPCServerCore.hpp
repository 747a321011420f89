#pragma once
// What the control-channel server needs of the firewall core: one call per request it serves,
// the prompts to send again when an app registers, and the news that the last app has gone.
// The extension implements it over FirewallCore; tests use a fake.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Command.hpp"
#include "model/History.hpp"
#include "model/Prompt.hpp"
#include "model/Snapshot.hpp"
#include "model/UUID.hpp"

namespace velmora {

class XPCServerCore {
  public:
    virtual ~XPCServerCore() = default;

    // A full snapshot; takes the core lock itself.
    virtual FilterSnapshot snapshot() = 0;
    // Applies one command and reports the outcome.
    virtual CommandResult perform(const FilterCommand& command) = 0;
    // Applies one command and calls `done` exactly once with the outcome, when the change it
    // reports is kept (possibly on another thread, later). By default, perform() at once.
    virtual void performThen(const FilterCommand& command,
                             std::function<void(CommandResult)> done) {
        done(perform(command));
    }
    // Runs the query on the history store's own queue and calls `done` there, exactly once.
    virtual void queryHistory(const HistoryQuery& query,
                              std::function<void(HistoryResult)> done) = 0;
    virtual void answerPrompt(const UUID& promptID, const PromptDecision& decision) = 0;
    // Installs one blocklist and marks the DNS status changed whatever the outcome; the number
    // of entries, 0 for a list id that is not accepted. Called on the utility queue.
    virtual std::int64_t installBlocklist(const std::string& listID, std::int64_t version,
                                          std::string_view text) = 0;
    // The requests of every prompt still pending, copied under the core lock.
    virtual std::vector<PromptRequest> pendingPromptRequests() = 0;
    // No app is connected any more (may be told more than once).
    virtual void clientDisconnected() = 0;
};

}  // namespace velmora
