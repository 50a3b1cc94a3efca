/*
 * Finds or builds the automation centre as a direct child of the application state, which serves
 * as both its owner and its lookup, so there is no separate variable to keep in step. A later call
 * finds that child and returns it without wiring again.
 */
#include "app/FolderAutomationWiring.h"

#include "app/AgentNotificationCenter.h"
#include "app/AppState.h"
#include "config/ConfigStore.h"
#include "config/FolderAutomationStore.h"
#include "config/StoreWriter.h"
#include "files/FolderAutomationCenter.h"

#include <QPointer>

namespace orv {

FolderAutomationCenter &folderAutomations(AppState &state)
{
    if (auto *made = state.findChild<FolderAutomationCenter *>(QString(), Qt::FindDirectChildrenOnly))
        return *made;
    ConfigStore &config = state.configStore();
    auto *store = new FolderAutomationStore(config.store().baseDirectory(), config.store().writer());
    auto *center = new FolderAutomationCenter(config, *store, &state);
    // The centre needs the store at construction, so ownership is handed over afterwards; as a
    // child, the store outlives the centre's destructor body.
    store->setParent(center);
    QPointer<AgentNotificationCenter> inbox(&state.notifications());
    center->setSink([inbox](const AutomationSuggestion &s) {
        // During teardown the inbox may go before the centre; late suggestions are then dropped.
        if (!inbox)
            return;
        AgentNotification n;
        n.id = s.notificationId();
        n.kind = AgentNotification::Kind::suggestion;
        n.source = AgentNotification::Source::automation(s.ruleId, s.path);
        n.title = s.ruleName;
        n.detail = s.text;
        n.createdAt = s.createdAt;
        inbox->post(n);
    });
    return *center;
}

} // namespace orv
