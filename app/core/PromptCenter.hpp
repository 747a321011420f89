#pragma once
// The app's side of the service's prompts: the requests the user has not answered yet, in
// arrival order, the first of them on the floating panel, and the user's answer sent back
// through the filter link. Main queue only.

#include <functional>
#include <optional>
#include <vector>

#include "app/core/FilterLink.hpp"
#include "model/Prompt.hpp"

namespace velmora {

// The floating panel as the center drives it; the Qt face shows a QML window.
class PromptPanel {
  public:
    virtual ~PromptPanel() = default;
    // Shows the panel above other windows without activating the app; placed at the top right
    // of the available screen when it was not on screen.
    virtual void present() = 0;
    virtual void orderOut() = 0;
};

class PromptCenter {
  public:
    PromptCenter(FilterLink& link, PromptPanel& panel) : link_(link), panel_(panel) {}

    const std::vector<PromptRequest>& queue() const { return queue_; }
    // The model empties it on disconnection (and orders the panel out).
    void setQueue(std::vector<PromptRequest> queue);
    // The request on screen.
    const PromptRequest* current() const { return queue_.empty() ? nullptr : &queue_.front(); }

    // Adds a request, or refreshes one with the same id in place; presents the panel.
    void show(const PromptRequest& request);
    // Withdraws a request; hides the panel when none remains.
    void dismiss(const UUID& id);
    // Sends the decision, then removes the answered request and, for anyDestination, every
    // queued request of the same app and direction.
    void answer(const PromptRequest& request, RuleAction action, PromptDuration duration,
                PromptScope scope);
    // The model's handling of a lost connection: empty queue, panel hidden.
    void clear();

    // Called after every change of the queue.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  private:
    void removeWhere(const std::function<bool(const PromptRequest&)>& match);
    void changed();

    FilterLink& link_;
    PromptPanel& panel_;
    std::vector<PromptRequest> queue_;
    bool panelMade_ = false;
    std::function<void()> onChange_;
};

}  // namespace velmora
