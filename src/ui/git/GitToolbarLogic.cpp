/*
 * Decides from plain values which badge the toolbar shows and whether Stash and Pop are enabled.
 */
#include "ui/git/GitToolbarLogic.h"

namespace orv::GitToolbarLogic {

Badge badge(bool hasUpstream, const std::optional<std::pair<qint64, qint64>> &aheadBehind, const QString &currentBranch)
{
    Badge result;
    // The pair is (ahead, behind): (2, 0) gives counts with only the ahead tip. An upstream with
    // (0, 0), or with no pair known, leaves the kind at none.
    if (hasUpstream && aheadBehind && aheadBehind->first + aheadBehind->second >= 1) {
        result.kind = Badge::Kind::counts;
        result.ahead = aheadBehind->first;
        result.behind = aheadBehind->second;
        if (result.behind >= 1)
            result.behindTip = QString::number(result.behind) + QStringLiteral(" commit(s) atrás do upstream — considere Pull");
        if (result.ahead >= 1)
            result.aheadTip = QString::number(result.ahead) + QStringLiteral(" commit(s) à frente do upstream — considere Push");
    } else if (!hasUpstream && !currentBranch.isEmpty()) {
        // An empty branch name does not get this far and also stays at none.
        result.kind = Badge::Kind::noUpstream;
    }
    return result;
}

bool hasStashableChanges(const QList<GitFileStatus> &staged, const QList<GitFileStatus> &unstaged)
{
    return !staged.isEmpty() || !unstaged.isEmpty();
}

bool canPop(const QList<GitStash> &stashes)
{
    return !stashes.isEmpty();
}

} // namespace orv::GitToolbarLogic
