#pragma once
// The slot of the volume card at the top of the disk tab. The tab's layout calls
// makeDiskVolumeCard once and keeps the widget; the card follows the tab itself
// (volumeInfoChanged, rootNodeChanged, refreshTickChanged, and the probe's
// findingsChanged for the reclaimable total).
class QWidget;

namespace orv {

class DiskAnalyzerView;

QWidget *makeDiskVolumeCard(DiskAnalyzerView &tab, QWidget *parent);

} // namespace orv
