#pragma once
// The context pack handed to another coding agent: a Markdown document of the
// objective, the acceptance criteria, the folder, the project's rules files, chosen
// files, the current git diff and the recent commands with their errors. Every section
// passes the secret redactor before it is kept. Plain logic; build() blocks (it reads
// files and runs "git diff"), so views call it off the GUI thread.
#include "terminal/TerminalBlock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

struct ContextPackOptions {
    QString objective;
    QString acceptance;
    bool includeProjectRules = true;
    bool includeGitDiff = true;
    bool includeRecentCommands = true;
    QStringList selectedFiles;
    bool operator==(const ContextPackOptions &) const = default;
};

struct ContextPack {
    struct Section {
        QString title;
        QString body;
        qsizetype approximateCharacters = 0;
        bool operator==(const Section &) const = default;
    };
    QList<Section> sections;
    QStringList redactedSecrets; // kinds masked in any section, sorted, each once

    // "## title", a blank line, the body; sections apart by one blank line.
    QString markdown() const;
};

class ContextPackBuilder {
public:
    // The output of "git diff" in the folder, or none when it failed.
    using GitDiff = std::function<std::optional<QString>(const QString &directory)>;

    static ContextPack build(const QString &directory, const ContextPackOptions &options,
                             const QList<TerminalBlock> &recentCommands, const GitDiff &gitDiff = {});

    // "git diff" as a child process in the folder, 30-second time-out; none unless it
    // exits with 0.
    static std::optional<QString> runGitDiff(const QString &directory);
    // The file's text when it reads as UTF-8 without a NUL; none otherwise.
    static std::optional<QString> readText(const QString &path);
};

} // namespace orv
