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
        case ConnectionMenuAction::copyAddress:
        case ConnectionMenuAction::copyHostName: return copiedText(record, action);
        case ConnectionMenuAction::divider: break;
    }
    return std::nullopt;
}

void runInspectorAction(AppModel& model, const ConnectionRecord& record, InspectorAction action) {
    switch (action) {
        case InspectorAction::destination:
            if (record.verdict == Verdict::blocked) model.allowDestination(record);
            else model.blockDestination(record);
            break;
        case InspectorAction::blockDirection:
            model.setAppPermission(record.appKey, record.direction, RuleAction::block);
            break;
        case InspectorAction::openInApps:
            model.setSelectedApp(record.appKey);
            model.setSection(AppSection::apps);
            break;
    }
}

}  // namespace velmora
