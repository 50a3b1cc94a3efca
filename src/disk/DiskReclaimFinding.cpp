/*
 * Ranks reclaim findings by a weighted byte count and words their change since the previous probe.
 */
#include "disk/DiskReclaimFinding.h"

#include "platform/ByteCount.h"

#include <algorithm>

namespace orv {

double DiskReclaimFinding::score() const
{
    // A safe finding seen 5 times that has grown scores 1.25 × 1.6 × 1.35 = 2.7 times its bytes.
    const double f = safety == DiskReclaimSafety::safe ? 1.25 : 1.0;
    const double b = bytes > 0 ? double(bytes) : 0.0;
    // Capped at 20 sightings, so this factor stops at 3.4.
    const double s = 1.0 + 0.12 * double(std::min(timesSeen, 20));
    const double d = lastDeltaBytes > 0 ? 1.35 : 1.0;
    return d * (s * (f * b));
}

std::optional<QString> DiskReclaimFinding::formattedDelta() const
{
    if (lastDeltaBytes == 0)
        return std::nullopt;
    const qint64 magnitude = lastDeltaBytes > 0 ? lastDeltaBytes : -lastDeltaBytes;
    // U+2212 is the true minus sign, not the hyphen.
    const QString sign = lastDeltaBytes > 0 ? QStringLiteral("+") : QString(QChar(0x2212));
    return sign + formattedByteCount(magnitude) + QStringLiteral(" desde a última análise");
}

QList<DiskReclaimFinding> DiskReclaimFinding::ranked(QList<DiskReclaimFinding> findings)
{
    std::stable_sort(findings.begin(), findings.end(),
                     [](const DiskReclaimFinding &a, const DiskReclaimFinding &b) { return a.score() > b.score(); });
    return findings;
}

} // namespace orv
