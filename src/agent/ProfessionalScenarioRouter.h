#pragma once
// The built-in professional scenarios: short recipes for the requests users typically
// make in each kind of tab (diagnose the CPU in a terminal, find duplicates in an
// explorer, write a commit message in a git tab, send an open file over WhatsApp ...).
// A request gets every scenario whose keywords occur in it, in the right kind of tab and
// with the MCP tools it needs, and the first five become a prompt block. The table is
// built once; any thread.
#include "agent/PromptPlatform.h"
#include "models/TabMode.h"

#include <QList>
#include <QString>

namespace orv {

namespace ProfessionalScenarioRouter {

// One MCP tool as the router reads it: the configured name of its server and its own name.
struct AvailableTool {
    QString serverName;
    QString name;
};

struct Match {
    QString id;
    QString title;
    QString hint;
    QString readiness;

    bool operator==(const Match &) const = default;
};

// The number of built-in scenarios.
qsizetype catalogSize();

// Every matching scenario, in table order.
QList<Match> matchScenarios(const QString &message, TabMode tabMode, const QList<AvailableTool> &tools,
                            const PromptPlatform &platform = PromptPlatform::current());

// "=== CENÁRIOS DETECTADOS (siga estas instruções) ===" with the first five matches and
// the global rules; empty when nothing matches.
QString buildScenarioBlock(const QString &userMessage, TabMode tabMode, const QList<AvailableTool> &tools,
                           const PromptPlatform &platform = PromptPlatform::current());

} // namespace ProfessionalScenarioRouter

} // namespace orv
