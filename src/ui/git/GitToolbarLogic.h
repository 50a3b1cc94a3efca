#pragma once
// What the git toolbar shows: the upstream badge beside the branch, and whether there
// is anything to stash or pop. Pure.
#include "git/GitRecords.h"

#include <QString>

#include <optional>
#include <utility>

namespace orv::GitToolbarLogic {

struct Badge {
    enum class Kind { none, counts, noUpstream };
    Kind kind = Kind::none;
    qint64 ahead = 0;
    qint64 behind = 0;
    QString behindTip; // "N commit(s) atrás do upstream — considere Pull", when behind ≥ 1
    QString aheadTip;  // "N commit(s) à frente do upstream — considere Push", when ahead ≥ 1
    bool operator==(const Badge &) const = default;
};

Badge badge(bool hasUpstream, const std::optional<std::pair<qint64, qint64>> &aheadBehind, const QString &currentBranch);
bool hasStashableChanges(const QList<GitFileStatus> &staged, const QList<GitFileStatus> &unstaged);
bool canPop(const QList<GitStash> &stashes);

} // namespace orv::GitToolbarLogic
