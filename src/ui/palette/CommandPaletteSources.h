#pragma once
// What the command palette lists and does beyond its services: the stores of
// routines, snippets, skills and the history, the code-symbol lookup, and the few
// operation that lives above the state (the file comparison). Each
// is a small function so that a store joins by setting one member; an empty member
// lists nothing or does nothing. standard() gives the application's own.
#include "agent/CodebaseIndex.h"
#include "ui/search/RecordedCommandGate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace orv {

class AgentSessions;
class ContentStores;
class HistoryState;
class TimerSource;

struct PaletteRoutine {
    QUuid id;
    QString name;
    int stepCount = 0;
    QString goal;
};

struct PaletteSnippet {
    QUuid id;
    QString title;
    QString body;
};

struct PaletteSkill {
    QString name;
    QString instruction;
};

struct CommandPaletteSources {
    // In store order (snippets newest first; skills by name).
    std::function<QList<PaletteRoutine>()> routines;
    std::function<QList<PaletteSnippet>()> snippets;
    std::function<QList<PaletteSkill>()> skills;
    // The shell commands of every history entry, oldest entry first.
    std::function<QList<QStringList>()> historyCommands;

    // Starts the stored routine through the tab's queue; false when it is gone.
    std::function<bool(const QUuid &id)> startRoutine;
    // Puts the snippet's body on the clipboard (nothing when it is gone).
    std::function<void(const QUuid &id)> copySnippet;
    // The file comparison, asking for two files.
    std::function<void()> openCompare;
    // Writes and opens the active workspace's new meeting page.
    std::function<void()> prepareMeetingNote;
    // Asks before a block or history line above read-only is typed again; empty: such
    // a line is not typed.
    RecordedCommandGate::Ask confirmRecordedCommand;

    // Runs on a worker thread: (re)indexes the folder and returns at most `limit`
    // symbols matching the query, best first.
    std::function<QList<CodeSymbol>(const QString &query, const QString &root, int limit)> findSymbols;
    // Where the pause before a lookup takes its time; the system's when none.
    TimerSource *timers = nullptr;

    // The stores and services of the application.
    static CommandPaletteSources standard(ContentStores &contents, HistoryState &history,
                                          AgentSessions &agents, CodebaseIndex &codebase);
};

} // namespace orv
