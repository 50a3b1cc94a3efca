#pragma once
// Token estimates without a tokenizer (one token per 3.8 user-perceived characters,
// rounded up) and the cut of a tab's conversation to what fits a model's window.
// Pure functions: nothing is read beyond the arguments, nothing changes.
#include "models/ConversationTurn.h"
#include "models/FileAttachment.h"
#include "models/PriorRequest.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv::ContextEstimator {

// What the input bar's context gauge adds up.
struct Breakdown {
    qint64 systemPromptTokens = 0;
    qint64 conversationTokens = 0;
    qint64 priorRequestTokens = 0;
    qint64 attachmentTokens = 0;
    qint64 terminalContextTokens = 0;
    qint64 userInputTokens = 0;
    qint64 reservedOutputTokens = 0;
    qint64 contextWindow = 0;

    // The first seven fields over the window; 0 for a window below 1.
    double usedShare() const;
    // From 70 % up to (not including) 90 % of the window.
    bool isWarning() const;
};

struct Fit {
    QList<ConversationTurn> kept;    // oldest first; always holds the newest turn
    QList<ConversationTurn> dropped; // oldest first
};

qint64 tokens(const QString &text);
qint64 imageTokens(const QList<FileAttachment> &attachments);
qint64 attachmentTokens(const QList<FileAttachment> &attachments);
qint64 priorRequestTokens(const QList<PriorRequest> &requests);
qint64 conversationTokens(const QList<ConversationTurn> &turns);

// Drops the oldest turns until the kept turns, plus the short forms of the newest
// 15 dropped ones, fit the window after room is kept for the answer, the system
// prompt (`systemPromptTokens`, the fixed estimate of the tab's kind), the project
// rules and `otherTokens`. `projectRules` is the content of the rules that apply to the
// tab's directory, absent when none do.
Fit fitToBudget(const QList<ConversationTurn> &turns, qint64 contextWindow, qint64 systemPromptTokens,
                qint64 otherTokens, const std::optional<QString> &projectRules);

// 950, 1.2K, 12K, 1.5M.
QString formatTokens(qint64 count);

} // namespace orv::ContextEstimator
