/*
 * Turns the overview's controls into calls on the app model and keeps nothing itself; where a
 * screen is to be narrowed, the search text or selection is set before the section changes.
 */
#include "app/screens/activity/OverviewActions.hpp"

#include "app/core/ModelLabels.hpp"

namespace velmora {

void openDestination(AppModel& model, const std::string& destination) {
    model.setSearchText(destination == kUnknownDestination ? std::string() : destination);
    model.setSection(AppSection::connections);
}

void submitOverviewSearch(AppModel& model) { model.setSection(AppSection::connections); }

void reviewApp(AppModel& model, const std::string& appKey) {
    model.setSelectedApp(appKey);
    model.setSection(AppSection::apps);
}

void setReviewPermission(AppModel& model, const std::string& appKey, RuleAction action) {
    // The direction is fixed to outbound for either action, so a quick "Block" or "Allow" names no
    // inbound permission.
    model.setAppPermission(appKey, FlowDirection::outbound, action);
}

void openLogRecord(AppModel& model, const UUID& id) {
    model.setSelectedConnection(id);
    model.setSection(AppSection::connections);
}

void turnOnFirewall(AppModel& model) {
    // Without an extension manager among the services the tap does nothing.
    if (ExtensionManager* extensions = model.services().extensions) extensions->activate(true);
}

}  // namespace velmora
