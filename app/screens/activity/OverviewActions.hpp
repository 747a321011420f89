#pragma once
// What the overview's controls do to the app model: navigation to the other screens (with the
// search text, selected app or selected connection that narrows them), the review rows' quick
// permissions, and switching the firewall on.

#include <string>

#include "app/core/AppModel.hpp"

namespace velmora {

// A destination row: the connections screen searched for the destination. The group of
// records without host or address has no text to search for, so it opens the screen with the
// search cleared.
void openDestination(AppModel& model, const std::string& destination);
// Return in the overview's search field: the connections screen with what was typed.
void submitOverviewSearch(AppModel& model);
// A review row's "Review": the apps screen on that app.
void reviewApp(AppModel& model, const std::string& appKey);
// A review row's "Block" and "Allow": the app's outbound permission, at once.
void setReviewPermission(AppModel& model, const std::string& appKey, RuleAction action);
// A decision log row: the connections screen with that record selected.
void openLogRecord(AppModel& model, const UUID& id);
// The orb and the button of a firewall that is off: a user-initiated activation, whose outcome
// reaches the overview through the extension status.
void turnOnFirewall(AppModel& model);

}  // namespace velmora
