#pragma once
// One recorded command of a terminal session: a line typed into the shell (opened
// and closed by the shell's command marks) or a command the agent ran for the tab.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

struct TerminalBlock {
    QUuid id;
    QUuid tabId;
    QString command;
    std::optional<QString> workingDirectory;
    QDateTime startedAt;
    std::optional<QDateTime> finishedAt;
    std::optional<qint32> exitCode;
    QString output;
    bool outputTruncated = false;
    QStringList redactedSecrets;
    std::optional<QUuid> agentRunId;

    bool operator==(const TerminalBlock &) const = default;

    bool isRunning() const { return !finishedAt.has_value(); }

    // Line feeds plus one; 0 for an empty output. A CR LF pair is one character that
    // is not a line feed, so it does not count.
    qsizetype outputLineCount() const;

    // A running block has a shell busy with it: typing its command again would go to
    // the running program's input, not to the shell. A command with a masked secret
    // would run the mask in place of the secret.
    bool canRerun() const;

    // The stored form of the block files: every field but `tabId` (the file name
    // carries it), dates as seconds since 2001-01-01, absent optionals left out.
    QJsonObject toJson() const;

    // Missing keys (or null) take their defaults: a new id, empty texts, `startedAt`
    // = `now`. A key of the wrong type gives nothing, which makes the file unreadable.
    // The command passes the secret redactor again: older files hold commands that
    // were stored before command lines were redacted.
    static std::optional<TerminalBlock> fromJson(const QJsonValue &value, const QUuid &tabId,
                                                 const QDateTime &now);
};

// The folder as the blocks panel shows it: the home folder reads "~" and a folder
// under it "~/…"; a sibling that merely starts with the same letters ("/home/anna2"
// for "/home/anna") is shown unchanged.
QString workingFolderText(const QString &path, const QString &homeDirectory);

} // namespace orv
