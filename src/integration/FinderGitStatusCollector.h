#pragma once
// The git state of watched folders for the file-manager badges: for each folder inside a
// working tree, its branch and every changed path with the folders above it up to the
// watched folder, each folder carrying the most severe state beneath it. Git runs through
// GitRunner as a background read (no optional locks, no fsmonitor, no hooks, a time-out).
// Blocking; any thread.
#include "integration/FinderSnapshot.h"

#include <QStringList>
#include <QStringView>

#include <chrono>
#include <optional>

namespace orv {

class FinderGitStatusCollector {
public:
    // Past this many entries a repository's map takes no further files; the folders
    // above them are still marked.
    static constexpr qsizetype kMaxEntries = 4000;

    struct ParsedStatus {
        QString branch;
        QHash<QString, FinderFileState> states;
        bool truncated = false;
    };

    std::chrono::milliseconds timeout{20'000};

    // Runs at most `maxConcurrent` (at least 1) git processes at once. The result holds
    // one entry per root inside a repository, in the order the runs finished.
    QList<FinderRepoStatus> collectAll(const QStringList &roots, int maxConcurrent) const;
    // None for a missing folder, a folder outside any repository or a failed git.
    std::optional<FinderRepoStatus> collect(const QString &root) const;

    // `output` is `git status --porcelain=v1 -z --branch`, whose paths are relative to
    // the top of the working tree, `top`; only paths inside `root` are kept.
    static ParsedStatus parse(QStringView output, const QString &root, const QString &top);
    static ParsedStatus parse(QStringView output, const QString &root) { return parse(output, root, root); }
    static std::optional<FinderFileState> state(QChar x, QChar y);
};

} // namespace orv
