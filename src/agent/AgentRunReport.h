#pragma once
// The Markdown report of a tab's agent run that the copy buttons put on the clipboard,
// to review the run in another editor: request, context, plans, the canonical
// checklist, the verdict, the executed steps, the recent turns and the run log, with
// credentials and e-mail addresses removed from the whole text. Pure; any thread.
#include "models/AgentPlan.h"
#include "models/ApprovedPlanEnvelope.h"
#include "models/ConversationTurn.h"
#include "models/ExecutionPlan.h"
#include "models/PlanVerdict.h"
#include "models/StepResult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::AgentRunReport {

struct Snapshot {
    QString appVersion = QStringLiteral("?");
    QString build = QStringLiteral("?");
    QDateTime timestamp;
    QString tabMode = QStringLiteral("none");
    QString tabTitle;
    QString directory;
    QString provider;
    QString model;
    QString approvalMode;
    QString userMessage;
    QStringList attachments;
    QString contextExtra;
    std::optional<AgentPlan> previewPlan;
    std::optional<AgentPlan> runningPlan;
    std::optional<ExecutionPlan> executionPlan;
    std::optional<PlanVerdict> verdict;
    QList<StepResult> results;
    std::optional<QString> status;
    std::optional<QString> error;
    std::optional<QString> thinkingPhase;
    QStringList thinkingDetails;
    QList<ConversationTurn> conversationTurns;
    std::optional<QString> sessionLog;
    std::optional<double> elapsed;
    std::optional<ApprovedPlanEnvelope> approvedEnvelope;
};

QString markdown(const Snapshot &snapshot);

// Pieces, public for tests.
QString clipped(const QString &text, qsizetype limit);
QString planSection(const QString &title, const AgentPlan &plan);
QString executionPlanSection(const ExecutionPlan &plan);
QString verdictSection(const PlanVerdict &verdict);
QString redacted(const QString &text);
QString riskWord(RiskLevel risk);

} // namespace orv::AgentRunReport
