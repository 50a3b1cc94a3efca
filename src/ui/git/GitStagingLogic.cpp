/*
 * Holds the decisions behind the two staging lists as functions over file lists and path sets. A
 * click rewrites a Selection; a drag goes through buildDragPayload and encodeDrag on the way out
 * and through readDrop, which uses parsePayload, on the way in. Files are identified by their path
 * throughout, so a selection outlives a reload of the list. The last functions derive button
 * states, symbols and colours from the same records.
 */
#include "ui/git/GitStagingLogic.h"

#include <QMimeData>

#include <algorithm>

namespace orv::GitStagingLogic {

void handleClick(const GitFileStatus &file, qsizetype index, const QList<GitFileStatus> &files, ClickModifiers event,
                 Selection &selection)
{
    qsizetype anchorIndex = -1;
    // An anchor whose path has left the list stays at -1, and the click then counts as one without
    // Shift.
    if (event.shift && selection.anchor) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (files.at(i).path == *selection.anchor) {
                anchorIndex = i;
                break;
            }
        }
    }
    if (anchorIndex >= 0) {
        QSet<QString> range;
        const qsizetype from = std::min(index, anchorIndex);
        const qsizetype to = std::max(index, anchorIndex);
        // The clicked row may lie above or below the anchor: anchor 5 and a click on 2 select rows
        // 2 to 5, both ends included.
        for (qsizetype i = from; i <= to && i < files.size(); ++i)
            range.insert(files.at(i).path);
        if (event.command)
            selection.paths.unite(range);
        else
            selection.paths = range;
    } else if (event.command) {
        if (selection.paths.contains(file.path))
            selection.paths.remove(file.path);
        else
            selection.paths.insert(file.path);
    } else {
        selection.paths = {file.path};
    }
    // The anchor moves on Shift clicks too: from anchor 2, Shift on 5 selects 2 to 5, and Shift on
    // 3 then selects 3 to 5.
    selection.anchor = file.path;
}

QString buildDragPayload(const GitFileStatus &file, const QList<GitFileStatus> &files, const QSet<QString> &selected,
                         bool isStaged)
{
    const QString prefix = isStaged ? QStringLiteral("staged") : QStringLiteral("unstaged");
    // A row outside the selection is dragged alone and leaves the selected ones behind.
    if (!selected.contains(file.path) || selected.size() < 2)
        return prefix + QLatin1Char(':') + file.path;
    QStringList paths;
    for (const GitFileStatus &entry : files) {
        if (selected.contains(entry.path))
            paths << entry.path;
    }
    return prefix + QLatin1Char(':') + paths.join(QLatin1Char('\n'));
}

QByteArray encodeDrag(const QString &repoPath, const QString &payload)
{
    // A path cannot contain a NUL, so the first one marks where the folder ends and the payload
    // begins.
    return repoPath.toUtf8() + '\0' + payload.toUtf8();
}

std::optional<Drop> parsePayload(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Rejects a missing colon, an empty word before it and an empty rest after it.
    if (colon <= 0 || colon == text.size() - 1)
        return std::nullopt;
    const QString word = text.left(colon);
    Drop drop;
    if (word == QLatin1String("staged"))
        drop.fromStaged = true;
    else if (word == QLatin1String("unstaged"))
        drop.fromStaged = false;
    else
        return std::nullopt;
    // Later colons belong to the paths: "staged:a:b" gives the single path "a:b".
    drop.paths = text.mid(colon + 1).split(QLatin1Char('\n'));
    return drop;
}

std::optional<Drop> readDrop(const QMimeData *mime, const QString &repoPath, bool targetIsStaged,
                             const QList<GitFileStatus> &sourceFiles)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kMimeType)))
        return std::nullopt;
    const QByteArray data = mime->data(QString::fromLatin1(kMimeType));
    const qsizetype separator = data.indexOf('\0');
    if (separator < 0 || QString::fromUtf8(data.left(separator)) != repoPath)
        return std::nullopt;
    std::optional<Drop> drop = parsePayload(QString::fromUtf8(data.mid(separator + 1)));
    // A drop on the panel it came from has nothing to do.
    if (!drop || drop->fromStaged == targetIsStaged)
        return std::nullopt;
    QSet<QString> listed;
    for (const GitFileStatus &file : sourceFiles)
        listed.insert(file.path);
    // One path that is no longer listed refuses the whole drop, so a list that changed during the
    // drag never leads to a partial stage.
    for (const QString &path : std::as_const(drop->paths)) {
        if (!listed.contains(path))
            return std::nullopt;
    }
    return drop;
}

QList<GitFileStatus> selectedFiles(const QList<GitFileStatus> &files, const QSet<QString> &selected)
{
    QList<GitFileStatus> result;
    for (const GitFileStatus &file : files) {
        if (selected.contains(file.path))
            result << file;
    }
    return result;
}

namespace {
// A line break is not counted as blank here, and an empty text is.
bool blankAfterSpacesAndTabs(const QString &text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}
} // namespace

bool commitDisabled(const QList<GitFileStatus> &staged, const QString &message)
{
    return staged.isEmpty() || blankAfterSpacesAndTabs(message);
}

bool commitAndPushDisabled(const QList<GitFileStatus> &staged, const QString &message, bool isCommitPushing)
{
    return commitDisabled(staged, message) || isCommitPushing;
}

bool generateDisabled(const QList<GitFileStatus> &staged, bool isGenerating)
{
    return staged.isEmpty() || isGenerating;
}

QString statusSymbol(GitFileStatusKind kind)
{
    switch (kind) {
    case GitFileStatusKind::modified: return QStringLiteral("pencil");
    case GitFileStatusKind::added: return QStringLiteral("plus");
    case GitFileStatusKind::deleted: return QStringLiteral("minus");
    case GitFileStatusKind::renamed: return QStringLiteral("arrow.right");
    case GitFileStatusKind::copied: return QStringLiteral("doc.on.doc");
    case GitFileStatusKind::untracked: return QStringLiteral("questionmark");
    case GitFileStatusKind::unmerged: return QStringLiteral("exclamationmark.triangle");
    }
    // Reached just for a value outside the enum; it matches the symbol of a modified file.
    return QStringLiteral("pencil");
}

QString statusColorName(GitFileStatusKind kind)
{
    switch (kind) {
    case GitFileStatusKind::modified: return QStringLiteral("orange");
    case GitFileStatusKind::added: return QStringLiteral("green");
    case GitFileStatusKind::deleted:
    case GitFileStatusKind::unmerged: return QStringLiteral("red");
    case GitFileStatusKind::renamed:
    case GitFileStatusKind::copied: return QStringLiteral("blue");
    case GitFileStatusKind::untracked: return QStringLiteral("gray");
    }
    return QStringLiteral("orange");
}

bool offersSelectionEntry(const QSet<QString> &selected, const QString &rowPath)
{
    return selected.size() >= 2 && selected.contains(rowPath);
}

} // namespace orv::GitStagingLogic
