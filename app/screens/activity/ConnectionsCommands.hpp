#pragma once
// What the connections screen's context menu and the detail pane's buttons do to the app model.
// Each reaches the service through AppModel, which reports the outcome in its toast.

#include <optional>
#include <string>

#include "app/core/AppModel.hpp"
#include "app/screens/activity/ConnectionsView.hpp"

namespace velmora {

// Runs a menu action for the record; a copy action changes nothing and returns the text for
// the clipboard.
std::optional<std::string> runMenuAction(AppModel& model, const ConnectionRecord& record,
                                         ConnectionMenuAction action);

enum class DetailsAction {
    destination,     // allow a blocked record's destination, block any other's
    blockDirection,  // block the record's direction for the app
    openInApps,      // the app on the apps screen
};
void runDetailsAction(AppModel& model, const ConnectionRecord& record, DetailsAction action);

}  // namespace velmora
