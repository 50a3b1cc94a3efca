#pragma once
// The notices that reach every explorer pane of the process, in place of a default
// notification centre: "OrvaneTerm.agentFileMutation" (an AgentFileMutation as the
// object, the tab's UUID under "tabId" in the user information). The agent run posts
// through shared(); each pane filters what it receives. Also the panes' requests to
// the agent, which the window that holds the pane hands to its request sink. GUI thread.
#include "models/AgentFileMutation.h"
#include "models/FileAttachment.h"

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
    // A pane asks the agent of the active tab; `origin` is the pane's widget.
    void requestAgent(QObject *origin, const QString &request, const QList<FileAttachment> &attachments);

Q_SIGNALS:
    // As posted: the receivers check both parts.
    void agentFileMutationPosted(const QVariantMap &userInfo, const QVariant &object);
    void agentRequestRequested(QObject *origin, const QString &request, const QList<orv::FileAttachment> &attachments);
};

} // namespace orv
