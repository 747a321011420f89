#pragma once
// What the core needs of the list of connected apps: how many there are, and three
// fire-and-forget broadcasts to all of them. The control-channel server implements it with
// its client list behind a lock of its own; tests use a recording fake.
//
// Lock order: the core may count the apps while it holds its own lock (a flow that needs a
// prompt), so an implementation never calls into the core while it holds its list's lock.
// The broadcasts are always called after the core lock has been released.

#include <cstddef>

#include "model/Prompt.hpp"
#include "model/Snapshot.hpp"
#include "model/UUID.hpp"

namespace velmora {

class AppClients {
  public:
    virtual ~AppClients() = default;
    // The number of connected apps, read under the list's own lock.
    virtual std::size_t connectedCount() const = 0;
    // showPrompt: to every connected app.
    virtual void showPrompt(const PromptRequest& request) = 0;
    // dismissPrompt: with the prompt's upper-case UUID text to every connected app.
    virtual void dismissPrompt(const UUID& promptID) = 0;
    // pushDelta: to every connected app.
    virtual void pushDelta(const LiveDelta& delta) = 0;
};

}  // namespace velmora
