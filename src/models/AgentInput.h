#pragma once
// Everything one plan request needs, handed to a provider's plan generation and to
// the prompt builders. A plain value.
#include "models/ConversationTurn.h"
#include "models/FileAttachment.h"
#include "models/PriorRequest.h"
#include "models/ProviderType.h"
#include "models/TabMode.h"
#include "platform/SystemFacts.h"

#include <QList>
#include <QString>

namespace orv {

struct AgentInput {
    QString userMessage;
    QString operatingSystem = SystemFacts::operatingSystemName();
    QString shell = SystemFacts::userShell();
    QString currentDirectory;
    ProviderType provider = ProviderType::ollama;
    QString model;
    QString terminalContext; // recent terminal text of the tab
    bool isBrowserMode = false;
    QString browserPageInfo;
    QString mcpToolsContext; // the block listing the available MCP tools
    QList<FileAttachment> fileAttachments;
    TabMode tabMode = TabMode::terminal;
    QString contextExtra; // the assembled context of the tab's mode
    QList<ConversationTurn> conversationTurns; // oldest first
    QList<PriorRequest> priorRequests;         // oldest first

    // A copy with another request text, for a corrective message with the same
    // context; the operating system and shell take their defaults again.
    AgentInput replacingUserMessage(const QString &message) const;
};

} // namespace orv
