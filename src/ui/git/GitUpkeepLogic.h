#pragma once
// The rules of the upkeep sheets: a branch's age in whole days, the stale list, the row
// subtitles and the bulk deletion's banner; a probe's rating as shown, its bar, the
// longest duration and the time of a measurement. Pure (the named colours aside).
#include "git/GitRecords.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace orv::GitUpkeepLogic {

// Seconds since the last commit ÷ 86,400, truncated toward zero.
qint64 ageInDays(const GitBranchAge &branch, const QDateTime &now);
QList<GitBranchAge> staleList(const QList<GitBranchAge> &ages, qint64 threshold, const QDateTime &now);
QString mergedSubtitle(const QString &target);
QString staleSubtitle(const GitBranchAge &branch, const QDateTime &now);
// "3 apagadas · 0 erros", "2 apagadas · 1 erro".
QString bannerText(qint64 ok, qint64 fail);
// The stepper's range and step.
inline constexpr qint64 kMinStaleDays = 7;
inline constexpr qint64 kMaxStaleDays = 365;
inline constexpr qint64 kStaleStep = 7;

struct RatingLook {
    QString colorName; // "green", "orange", "red"
    QString symbol;
    QString text;
    bool operator==(const RatingLook &) const = default;
};
RatingLook ratingLook(GitPerfSample::Rating rating);
double maxDuration(const GitPerfReport &report);
// The filled part of a 110-point bar; 0 when `max` is 0.
double barFill(double durationSeconds, double max, double barWidth = 110);
// "Medido em dd/MM/yyyy HH:mm:ss", local time.
QString measuredAtText(const QDateTime &measuredAt);

} // namespace orv::GitUpkeepLogic
