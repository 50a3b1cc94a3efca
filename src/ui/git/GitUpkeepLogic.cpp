/*
 * Works out the texts, colours and bar lengths for branch clean-up and for performance reports, as
 * free functions without stored state; the current time is passed in, so results depend only on
 * the arguments.
 */
#include "ui/git/GitUpkeepLogic.h"

#include <algorithm>

namespace orv::GitUpkeepLogic {

qint64 ageInDays(const GitBranchAge &branch, const QDateTime &now)
{
    // Whole seconds from the system clock: no calendar or time-zone rule takes part.
    const qint64 seconds = branch.lastCommitDate.secsTo(now);
    // Division drops the started day: 172799 seconds count as 1 day, 172800 as 2. An invalid date
    // gives 0.
    return seconds / 86400;
}

QList<GitBranchAge> staleList(const QList<GitBranchAge> &ages, qint64 threshold, const QDateTime &now)
{
    QList<GitBranchAge> result;
    for (const GitBranchAge &branch : ages) {
        // The threshold itself counts as stale, the current branch is left out whatever its age,
        // and the input order is kept.
        if (!branch.isCurrent && ageInDays(branch, now) >= threshold)
            result << branch;
    }
    return result;
}

QString mergedSubtitle(const QString &target)
{
    return QStringLiteral("Mergeada em ") + target;
}

QString staleSubtitle(const GitBranchAge &branch, const QDateTime &now)
{
    return QString::number(ageInDays(branch, now)) + QStringLiteral("d · ") + gitPrefixCharacters(branch.lastCommitSubject, 60);
}

QString bannerText(qint64 ok, qint64 fail)
{
    // Only exactly one failure takes the singular: "3 apagadas · 1 erro", but "3 apagadas · 0
    // erros".
    return QString::number(ok) + QStringLiteral(" apagadas · ") + QString::number(fail) + QStringLiteral(" erro") +
           (fail == 1 ? QString() : QStringLiteral("s"));
}

RatingLook ratingLook(GitPerfSample::Rating rating)
{
    switch (rating) {
    case GitPerfSample::Rating::fast: return {QStringLiteral("green"), QStringLiteral("bolt.fill"), toRaw(rating)};
    case GitPerfSample::Rating::medium: return {QStringLiteral("orange"), QStringLiteral("tortoise.fill"), toRaw(rating)};
    case GitPerfSample::Rating::slow:
        return {QStringLiteral("red"), QStringLiteral("exclamationmark.triangle.fill"), toRaw(rating)};
    case GitPerfSample::Rating::error: return {QStringLiteral("red"), QStringLiteral("xmark.octagon.fill"), toRaw(rating)};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

double maxDuration(const GitPerfReport &report)
{
    // An empty report therefore yields 0, which barFill accepts.
    double longest = 0;
    for (const GitPerfSample &sample : report.samples)
        longest = std::max(longest, sample.durationSeconds);
    return longest;
}

double barFill(double durationSeconds, double max, double barWidth)
{
    // The longest sample fills the bar: 0.5 s of a 2 s maximum in a width of 120 gives 30. The
    // test avoids dividing by zero.
    return max > 0 ? barWidth * durationSeconds / max : 0;
}

QString measuredAtText(const QDateTime &measuredAt)
{
    return QStringLiteral("Medido em ") + measuredAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace orv::GitUpkeepLogic
