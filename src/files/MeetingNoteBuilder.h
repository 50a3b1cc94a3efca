#pragma once
// The Markdown page a meeting starts with: title, date, workspace, objective, agenda,
// linked documents, and what earlier meeting pages of the same folder decided and left
// open (their own "## Decisões" and unfinished "## Pendências" items, each with the
// page it came from). Pure functions besides reading the folder; never fails.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::MeetingNoteBuilder {

struct Input {
    QString title;
    std::optional<QString> workspaceName; // none: no workspace line
    QString objective;
    QString nextStep;
    QStringList documents;     // paths, in the order listed
    QStringList previousNotes; // earlier pages, newest first
    QDateTime date;
};

// "reuniao-yyyy-MM-dd-HHmm.md" in local time.
QString fileName(const QDateTime &date);
// Up to `limit` "reuniao-*.md" pages of the folder, last modified first.
QStringList previousNotes(const QString &folder, int limit);
QString render(const Input &input);

} // namespace orv::MeetingNoteBuilder
