#pragma once
// The rules of the staging lists: how a click changes a list's selection and anchor,
// what a dragged row carries, how a drop is read, which files a selection stages, and
// when the commit bar's buttons are enabled. Pure; no widget.
#include "git/GitRecords.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

namespace orv::GitStagingLogic {

struct ClickModifiers {
    bool shift = false;
    bool command = false;
};

struct Selection {
    QSet<QString> paths;
    std::optional<QString> anchor;
};

// The selection and anchor after a click on the file at `index` of `files`.
void handleClick(const GitFileStatus &file, qsizetype index, const QList<GitFileStatus> &files,
                 ClickModifiers event, Selection &selection);

// "staged:" or "unstaged:" and the dragged path, or every selected path of the list in
// list order when the dragged file is one of two or more selected.
QString buildDragPayload(const GitFileStatus &file, const QList<GitFileStatus> &files, const QSet<QString> &selected,
                         bool isStaged);

// Only drags of this repository's staging lists are taken: they carry this type with
// the repository folder before the payload, so text from elsewhere (or from another
// git tab) never stages anything.
inline constexpr char kMimeType[] = "application/x-orvaneterm-git-staging";
QByteArray encodeDrag(const QString &repoPath, const QString &payload);

struct Drop {
    bool fromStaged = false;
    QStringList paths;
    bool operator==(const Drop &) const = default;
};
// The payload text split at its first colon; none unless exactly two non-empty pieces.
std::optional<Drop> parsePayload(const QString &text);
// A drop on the staged panel (`targetIsStaged`) or the unstaged one, read from our own
// type for `repoPath`: none when it came from elsewhere, from the same panel, or names
// a path that `sourceFiles` (the list it says it came from) does not hold.
std::optional<Drop> readDrop(const QMimeData *mime, const QString &repoPath, bool targetIsStaged,
                             const QList<GitFileStatus> &sourceFiles);

// The files of `files`, in list order, whose path is selected.
QList<GitFileStatus> selectedFiles(const QList<GitFileStatus> &files, const QSet<QString> &selected);

// Stage/Unstage buttons: nothing staged, or a message blank after spaces and tabs.
bool commitDisabled(const QList<GitFileStatus> &staged, const QString &message);
bool commitAndPushDisabled(const QList<GitFileStatus> &staged, const QString &message, bool isCommitPushing);
bool generateDisabled(const QList<GitFileStatus> &staged, bool isGenerating);

// The row's change-kind symbol and its colour name ("orange", "green", "red", "blue", "gray").
QString statusSymbol(GitFileStatusKind kind);
QString statusColorName(GitFileStatusKind kind);

// "Stage/Unstage %lld selecionados" is offered for two or more selected paths when the
// row under the pointer is one of them.
bool offersSelectionEntry(const QSet<QString> &selected, const QString &rowPath);

} // namespace orv::GitStagingLogic
