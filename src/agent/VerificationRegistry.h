#pragma once
// Proves a plan's success criteria by looking at the machine and at what the run did:
// one CriterionResult per criterion, in order, each with one observed fact. Exit
// codes, paths, moved files, file contents and MCP results are read locally; packages,
// applications, processes, services, ports, HTTP status, settings values and git
// state are probed. A probe that cannot run here (the tool is missing, the process
// cannot start, the endpoint does not answer) leaves the criterion awaiting
// confirmation; it never fails it. Never fails itself.
//
// Blocking: criteria are checked one after another on the calling thread (a worker),
// at most one probe at a time, each bounded to ten seconds.
#include "models/CommandOutput.h"
#include "models/CriterionResult.h"
#include "models/StepResult.h"
#include "models/SuccessCriterion.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace orv {

struct VerificationContext {
    // Runs one probe command in a folder (10 s at most).
    using CommandProbe = std::function<CommandOutput(const QString &command, const std::optional<QString> &folder)>;
    // Runs one git read (the arguments after "git") in a folder (10 s at most), through
    // the git runner: none of the repository's programs start for it.
    using GitProbe = std::function<CommandOutput(const QStringList &arguments, const std::optional<QString> &folder)>;
    // The HTTP status of a HEAD request (10 s at most, redirects followed); none when
    // no answer came.
    using HttpProbe = std::function<std::optional<int>(const QUrl &url)>;

    QString currentDirectory;
    QList<StepResult> stepResults;
    CommandProbe commandProbe;
    GitProbe gitProbe;
    HttpProbe httpProbe;

    // The default probes run under `cancel`: a cancelled run gets answers at once.
    VerificationContext(QString currentDirectory, QList<StepResult> stepResults,
                        const CancellationToken &cancel = CancellationToken());

    static CommandProbe defaultCommandProbe(const CancellationToken &cancel);
    static GitProbe defaultGitProbe(const CancellationToken &cancel);
    static HttpProbe defaultHttpProbe(const CancellationToken &cancel);
};

namespace VerificationRegistry {

QList<CriterionResult> evaluate(const QList<SuccessCriterion> &criteria, const VerificationContext &context);

// The largest file a content check reads; a larger one is reported unreadable.
inline constexpr qint64 kMaxContentBytes = 8 * 1024 * 1024;
// How long a content pattern may take; one that takes longer decides nothing.
inline constexpr std::chrono::milliseconds kMaxMatchTime{2000};

// Pieces of `text` split at "|", empty pieces dropped; after `limit` pieces the rest
// (bars included) is the last piece.
QStringList barSplit(const QString &text, int limit);
// The value as one single-quoted shell word.
QString shellQuoted(const QString &value);

} // namespace VerificationRegistry

} // namespace orv
