#pragma once
// One suggestion of space to give back: a catalogue location (or a big file learnt from
// a scan) as the reclaim probe measured it, with its ranking score and its change
// since the previous probe. Plain values and pure functions.
#include "platform/RawEnum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

enum class DiskReclaimSafety { safe, review };

template <>
struct RawEnum<DiskReclaimSafety> {
    static constexpr std::pair<DiskReclaimSafety, std::string_view> table[] = {
        {DiskReclaimSafety::safe, "safe"}, {DiskReclaimSafety::review, "review"}};
};

// What acting on a finding does.
enum class DiskReclaimAction {
    moveToTrash,     // its paths go to the Trash
    trashContents,   // the entries inside its folder go to the Trash, never the folder
    emptyTrash,      // it is the Trash itself: emptied, after the user confirms
};

struct DiskReclaimFinding {
    static constexpr qint64 kMinimumBytes = 52'428'800; // 50 MiB

    QString signatureId; // catalogue row id, or "learned." + file name
    QString title;
    QString reason;
    DiskReclaimSafety safety = DiskReclaimSafety::review;
    QStringList paths;
    qint64 bytes = 0;
    int timesSeen = 0;
    int timesCleaned = 0;
    qint64 lastDeltaBytes = 0;
    qint64 scanMilliseconds = 0;
    bool cacheHit = false;
    std::optional<QString> warning;
    DiskReclaimAction action = DiskReclaimAction::moveToTrash;

    bool operator==(const DiskReclaimFinding &) const = default;

    // f × s × d × bytes: 1.25 for safe, 1 + 0.12 × min(timesSeen, 20), 1.35 when grown.
    double score() const;
    // "+1,5 GB desde a última análise", "−2 KB desde a última análise"; none without change.
    std::optional<QString> formattedDelta() const;
    // By score, highest first; equal scores keep their order.
    static QList<DiskReclaimFinding> ranked(QList<DiskReclaimFinding> findings);
};

} // namespace orv
