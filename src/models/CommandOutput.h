#pragma once
#include <QString>
#include <QStringList>

namespace orv {

// The result of one background command.
struct CommandOutput {
    QString command;
    QString stdoutText;
    QString stderrText;
    int exitCode = -1; // -1 when the process could not be launched
    bool timedOut = false;
    QStringList redactedSecrets;

    bool succeeded() const { return exitCode == 0 && !timedOut; }
    // stdout alone when stderr is empty; otherwise stdout, a line feed when stdout is
    // not empty, then stderr.
    QString combinedOutput() const;
    // combinedOutput() when it has at most 3000 characters; otherwise its first and
    // last 1500 with a mark that gives the full count between them.
    QString truncatedOutput() const;
};

} // namespace orv
