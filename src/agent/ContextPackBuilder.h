#pragma once
// A Markdown document that hands a problem to another coding agent: the objective, how
// to know it is done, where the project is, the project's own rules for agents, chosen
// files, the working-tree diff and the recent commands with their errors. Every section
// passes the secret redactor, and the pack lists which kinds of secret were masked.
#include "platform/Cancellation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orv {

struct CommandOutput;
struct TerminalBlock;

struct ContextPackOptions {
    QString objective;
    QString acceptance;
    bool includeProjectRules = false;
    bool includeGitDiff = false;
    bool includeRecentCommands = false;
    QStringList selectedFiles; // absolute paths

    bool operator==(const ContextPackOptions &) const = default;
};

struct ContextPack {
    struct Section {
        QString title;
        QString body; // redacted
        qsizetype approximateCharacters = 0;

        bool operator==(const Section &) const = default;
    };

    QList<Section> sections;
    QStringList redactedSecrets; // sorted, each once

    // "## <title>\n\n<body>" per section, joined by a blank line.
    QString markdown() const;

    bool operator==(const ContextPack &) const = default;
};

namespace ContextPackBuilder {

// Runs "git diff" in a folder; a read through the git runner by default.
using DiffRunner = std::function<CommandOutput(const QString &directory, const CancellationToken &cancel)>;

// Never fails: what cannot be read is left out or named. Blocks while git runs (a
// worker thread); a cancelled token skips the diff and finishes the rest.
ContextPack build(const QString &directory, const ContextPackOptions &options,
                  const QList<TerminalBlock> &recentCommands, const CancellationToken &cancel,
                  const DiffRunner &runDiff = {});

} // namespace ContextPackBuilder

} // namespace orv
