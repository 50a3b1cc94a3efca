#pragma once
// What the prompting tests share: a fixed machine, personalisation and scratch folder,
// a request bundle with every context filled in, and the golden-text comparison.
#include "agent/AgentScratchStore.h"
#include "agent/PromptEnvironment.h"
#include "models/AgentInput.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace orv::test {

inline QString u8(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A local time of the day, so that "HH:mm" reads the same in every time zone.
inline QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute));
}

MachineProfile fixedProfile();

// The kinds of tab with the prompts the agent has always given them (TabPrompts), the
// others left unregistered: the shell's prompt.
std::shared_ptr<const TabKindRegistry> promptKinds();

// A scratch folder of its own, fixed answers for every outside service and promptKinds().
class PromptWorld {
public:
    PromptWorld();

    PromptEnvironment environment() const;
    QString scratchRoot() const { return scratch->rootDirectory(); }
    // `text` with the scratch folder written as "<SCRATCH>".
    QString portable(const QString &text) const;

    QTemporaryDir dir;
    std::shared_ptr<AgentScratchStore> scratch;
};

// A request from a tab in /home/ana/projeto with terminal output, MCP tools, an
// attachment, two earlier turns and one older request.
AgentInput richInput(TabMode tabMode, const QString &message);

// The text of tests/agent/golden/<name>.txt; empty when there is none.
QString golden(const QString &name);

// Compares `text` with tests/agent/golden/<name>.txt; with ORV_UPDATE_GOLDEN=1 in the
// environment the file is written instead.
void expectGolden(const QString &name, const QString &text);

} // namespace orv::test
