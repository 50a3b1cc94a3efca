/*
 * Forwards each call as a signal of one process-wide object and stores nothing, so a notice posted
 * before a receiver connects is lost to it.
 */
#include "ui/explorer/ExplorerNotifications.h"

namespace orv {

ExplorerNotifications &ExplorerNotifications::shared()
{
    // Created on first use and never deleted, so it outlasts static destruction.
    static auto *notifications = new ExplorerNotifications;
    return *notifications;
}

void ExplorerNotifications::postAgentFileMutation(const AgentFileMutation &mutation, const QUuid &tabId)
{
    Q_EMIT agentFileMutationPosted(QVariantMap{{QStringLiteral("tabId"), tabId}}, QVariant::fromValue(mutation));
}

void ExplorerNotifications::requestAgent(QObject *origin, const QString &request,
                                         const QList<FileAttachment> &attachments)
{
    Q_EMIT agentRequestRequested(origin, request, attachments);
}

} // namespace orv
