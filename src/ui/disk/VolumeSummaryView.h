#pragma once
// The strip at the top of a disk tab: the volume that holds the analysed folder (name,
// capacity bar, used, free and total bytes), the analysed folder (size, files,
// folders) and, above 50 MiB, what the reclaim findings could free. A pure view of the
// values it is given. GUI thread.
#include "disk/DiskNode.h"
#include "disk/VolumeInfo.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace orv {

class VolumeSummaryView : public QWidget {
    Q_OBJECT
public:
    explicit VolumeSummaryView(QWidget *parent = nullptr);

    void set(const std::optional<VolumeInfo> &volumeInfo, const DiskNodePtr &scannedNode, qint64 reclaimableBytes);

    // Used over total capacity; 0 for a volume without capacity.
    static double usedFraction(const VolumeInfo &volume);
    // The bar's fill: red above 90 % used, the accent colour otherwise.
    static bool isCritical(double usedFraction);

    // What a person sees: the texts of the card in reading order.
    QStringList visibleTexts() const;
    double barFraction() const;

private:
    void rebuild();

    std::optional<VolumeInfo> m_volume;
    DiskNodePtr m_node;
    qint64 m_reclaimable = 0;
    QWidget *m_body = nullptr;
};

} // namespace orv
