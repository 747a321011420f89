/*
 * Keeps the queue of unanswered prompts and drives the panel from it. The front element is the one
 * on screen, so removing it moves the next one up. Both dismiss and answer remove through
 * removeWhere, which reports a change only when something left the queue and orders the panel out
 * once the queue is empty.
 */
#include "app/core/PromptCenter.hpp"

#include <algorithm>

namespace velmora {

void PromptCenter::setQueue(std::vector<PromptRequest> queue) {
    queue_ = std::move(queue);
    changed();
}

void PromptCenter::show(const PromptRequest& request) {
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [&](const PromptRequest& queued) { return queued.id == request.id; });
    if (it != queue_.end()) {
        *it = request;  // a request sent again keeps its turn
    } else {
        queue_.push_back(request);
    }
    // Observers hear of the change first, so the request is already in the queue when the panel is
    // presented.
    changed();
    panelMade_ = true;
    panel_.present();
}

void PromptCenter::dismiss(const UUID& id) {
    removeWhere([&](const PromptRequest& queued) { return queued.id == id; });
}

void PromptCenter::answer(const PromptRequest& request, RuleAction action,
                          PromptDuration duration, PromptScope scope) {
    link_.answer(PromptDecision{request.id, action, duration, scope});
    const bool anyDestination = scope == PromptScope::anyDestination;
    removeWhere([&](const PromptRequest& queued) {
        return queued.id == request.id ||
               (anyDestination && queued.identity.key == request.identity.key &&
                queued.direction == request.direction);
    });
}

void PromptCenter::clear() {
    queue_.clear();
    changed();
    // Until show has presented the panel once there is nothing to hide; panelMade_ stays true from
    // then on.
    if (panelMade_) panel_.orderOut();
}

void PromptCenter::removeWhere(const std::function<bool(const PromptRequest&)>& match) {
    const auto before = queue_.size();
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), match), queue_.end());
    if (queue_.size() != before) changed();
    if (queue_.empty() && panelMade_) panel_.orderOut();
}

void PromptCenter::changed() {
    if (onChange_) onChange_();
}

}  // namespace velmora
