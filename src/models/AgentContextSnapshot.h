#pragma once
// The tab context a plan was approved against: the tab, its mode and folder, the
// request's context and terminal text, the editor file, the selection, the git branch
// (git tabs only) and a fingerprint of every selected path. Frozen into the
// approved-plan envelope; ContextDriftDetector compares it with the live tab before
// the plan runs.
#include "models/ContextTargetFingerprint.h"
#include "models/JsonDecodeError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

struct TerminalTab;

struct AgentContextSnapshot {
    QUuid tabId;
    QString tabMode; // raw value of the tab's TabMode
    QString currentDirectory;
    QString contextExtra; // the context assembled for the request
    QString terminalText; // the recent terminal text that went with the request
    std::optional<QString> editorFilePath;
    QStringList selectedPaths; // no duplicates, ascending
    std::optional<QString> gitBranch; // git tabs only
    std::optional<QList<ContextTargetFingerprint>> targetFingerprints; // one per selected path, same order

    // The snapshot of `tab` for a request: the selection deduplicated and sorted with a
    // fingerprint captured for each path, the branch kept only for a git tab. Reads
    // the file system on the caller's thread.
    static AgentContextSnapshot capture(const TerminalTab &tab, const QString &contextExtra,
                                        const QString &terminalText, const QStringList &selectedPaths,
                                        const std::optional<QString> &gitBranch);

    bool operator==(const AgentContextSnapshot &) const = default;
    // Every key; "editorFilePath", "gitBranch" and "targetFingerprints" only when present.
    QJsonObject toJson() const;
    // Every key is required except those three.
    static Decoded<AgentContextSnapshot> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
