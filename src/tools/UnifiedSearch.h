#pragma once
// One short query over the user's own work: skills, snippets, the continuity notes of
// saved workspaces, shelf items, recorded command blocks, and files and folders (by name, small
// text files also by content) under the folders the user works in. Matching folds
// case and accents and looks for the folded query as one run; nothing is ranked.
// Every operation is synchronous and changes nothing.
#include "config/OrvWorkspace.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

struct Skill;
struct Snippet;
struct ShelfItem;
struct TerminalBlock;

struct UnifiedSearchResult {
    enum class Origin { file, folder, block, skill, snippet, note, shelf };
    enum class ActionKind { openFile, openFolder, insertCommand, copyText, resumeWorkspace };
    struct Action {
        ActionKind kind = ActionKind::openFile;
        QString text; // the path, command line or text
        QUuid workspaceId;
        bool operator==(const Action &) const = default;
    };

    QString id;
    Origin origin = Origin::file;
    QString title;
    QString excerpt;
    QString source;
    std::optional<QDateTime> date;
    Action action;
    bool operator==(const UnifiedSearchResult &) const = default;
};

namespace UnifiedSearch {

inline constexpr int kMinQueryLength = 2;
inline constexpr int kMaxVisited = 6000;
inline constexpr qint64 kMaxContentBytes = 512 * 1024;

// Skills, then snippets, workspace notes and shelf items, each in its store's order.
QList<UnifiedSearchResult> searchLocal(const QString &query, qsizetype limit, const QList<Skill> &skills,
                                       const QList<Snippet> &snippets, const QList<OrvWorkspace> &workspaces,
                                       const QList<ShelfItem> &shelf);
// Newest block first.
QList<UnifiedSearchResult> searchBlocks(const QString &query, const QList<TerminalBlock> &blocks, qsizetype limit);
// Walks the roots (hidden entries, build and dependency folders, links to folders and
// other file systems left out; at most 6000 entries over all roots).
QList<UnifiedSearchResult> searchFiles(const QString &query, const QStringList &roots, qsizetype limit,
                                       const std::function<bool()> &isCancelled);
// The active workspace's pinned paths, the tab's folder and the favourites' paths.
QStringList authorizedRoots(const std::optional<OrvWorkspace> &activeWorkspace,
                            const std::optional<QString> &currentDirectory, const QStringList &favoritePaths);
// Those that exist, each once, none inside an earlier one; "~" expanded.
QStringList uniqueRoots(const QStringList &paths);

bool isTextExtension(const QString &extension);
bool isSkippedName(const QString &name);

} // namespace UnifiedSearch

} // namespace orv
