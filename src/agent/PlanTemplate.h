#pragma once
// Request heuristics and the plan template texts. The heuristics settle the same way
// everywhere whether a request needs an action, whether "ok" continues the request
// before it, what the effective objective is, and catch a few recurring bad recipes.
// The texts tell the model, before it plans, what shape of answer is accepted and
// what this machine has. Heuristics lower-case the whole text and test plain
// substrings unless a pattern is named. Pure apart from the environment's calls; any
// thread.
#include "models/TabMode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct AgentPlan;
struct ConversationTurn;
struct PromptEnvironment;
struct PromptPlatform;

namespace PlanTemplate {

bool isShortAcknowledgment(const QString &text);
bool isStatusFollowUp(const QString &text);
bool isInformationalRequest(const QString &text);
// For an acknowledgement or a status follow-up, the newest earlier request that is
// neither (as stored); otherwise the message itself.
QString effectiveObjective(const QString &userMessage, const QList<ConversationTurn> &priorTurns);
bool requiresExecutableAction(const QString &text, const QList<ConversationTurn> &priorTurns);
// The first known service named by a request that asks to stop something.
std::optional<QString> processToStop(const QString &text);
bool colorWord(const QString &loweredText);
bool isWallpaperRequest(const QString &text);
bool isOllamaModelInstallRequest(const QString &text);
bool commandsIncludeOllamaPull(const AgentPlan &plan);
std::optional<QString> forbiddenWallpaperCommandReason(const AgentPlan &plan);

// The plan template block that every plan request's header carries.
QString promptBlock(const PromptPlatform &platform);
// The tools a message names, in keyword order; "ollama" first for a model install.
QStringList inferredTools(const QString &message);
// The pre-plan hint for a message from the machine's profile; empty when there is
// nothing to say.
QString preflightHint(const QString &message, const PromptEnvironment &environment);
// The hint a correction carries after a rejected plan. `directory` is not used.
QString repairSnippet(const QString &userMessage, TabMode tabMode, const QString &directory,
                      const PromptEnvironment &environment);

// The fixed hints, as the texts above use them.
QString wallpaperRecipe(const PromptPlatform &platform);
QString stopOllamaHint(const PromptPlatform &platform);
QString ollamaPresentHint();
QString ollamaAbsentHint(const PromptPlatform &platform);
QString ollamaModelInstallHint(const PromptPlatform &platform);

} // namespace PlanTemplate

} // namespace orv
