/*
 * Turns a chosen menu entry or detail-pane button into calls on the app model. Both functions are
 * plain dispatches over the record they are given: one may hand back text for the caller to put on
 * the clipboard, the other returns nothing and can make two model calls in a row.
 */
#include "app/screens/activity/ConnectionsCommands.hpp"

namespace velmora {

std::optional<std::string> runMenuAction(AppModel& model, const ConnectionRecord& record,
                                         ConnectionMenuAction action) {
    switch (action) {
        case ConnectionMenuAction::blockDestination: model.blockDestination(record); break;
        case ConnectionMenuAction::allowDestination: model.allowDestination(record); break;
        case ConnectionMenuAction::blockDirection:
            model.setAppPermission(record.appKey, record.direction, RuleAction::block);
            break;
        // The model is not touched here. The result can still be empty, since a record without a
        // host name has nothing to give for copyHostName.
        case ConnectionMenuAction::copyAddress:
        case ConnectionMenuAction::copyHostName: return copiedText(record, action);
        case ConnectionMenuAction::divider: break;
    }
    return std::nullopt;
}

void runDetailsAction(AppModel& model, const ConnectionRecord& record, DetailsAction action) {
    switch (action) {
        case DetailsAction::destination:
            if (record.verdict == Verdict::blocked) model.allowDestination(record);
            else model.blockDestination(record);
            break;
        case DetailsAction::blockDirection:
            model.setAppPermission(record.appKey, record.direction, RuleAction::block);
            break;
        case DetailsAction::openInApps:
            model.setSelectedApp(record.appKey);
            model.setSection(AppSection::apps);
            break;
    }
}

}  // namespace velmora
