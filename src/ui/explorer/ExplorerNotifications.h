#pragma once
// The notices that reach every explorer pane of the process, in place of a default
// notification centre: "OrvaneTerm.agentFileMutation" (an AgentFileMutation as the
// object, the tab's UUID under "tabId" in the user information). The agent run posts
// through shared(); each pane filters what it receives. GUI thread.
#include "models/AgentFileMutation.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

Q_DECLARE_METATYPE(orv::AgentFileMutation)

namespace orv {

class ExplorerNotifications : public QObject {
    Q_OBJECT
public:
    static ExplorerNotifications &shared();

    // The poster's side: the mutation and the tab whose agent made it.
    void postAgentFileMutation(const AgentFileMutation &mutation, const QUuid &tabId);

Q_SIGNALS:
    // As posted: the receivers check both parts.
    void agentFileMutationPosted(const QVariantMap &userInfo, const QVariant &object);
};

} // namespace orv
