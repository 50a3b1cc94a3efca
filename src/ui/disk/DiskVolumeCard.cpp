/*
 * Builds the volume card and keeps it current. One lambda reads all three values afresh from the
 * tab, whichever of the four signals fires. The card is the context of the connections, so they
 * end with it; the direct call gives the first content.
 */
#include "ui/disk/DiskVolumeCard.h"

#include "disk/DiskHotspotService.h"
#include "ui/disk/DiskAnalyzerView.h"
#include "ui/disk/VolumeSummaryView.h"

namespace orv {

QWidget *makeDiskVolumeCard(DiskAnalyzerView &tab, QWidget *parent)
{
    auto *card = new VolumeSummaryView(parent);
    auto refresh = [card, &tab] { card->set(tab.volumeInfo(), tab.rootNode(), tab.hotspot().reclaimableTotalBytes()); };
    QObject::connect(&tab, &DiskAnalyzerView::volumeInfoChanged, card, refresh);
    QObject::connect(&tab, &DiskAnalyzerView::rootNodeChanged, card, refresh);
    QObject::connect(&tab, &DiskAnalyzerView::refreshTickChanged, card, refresh);
    QObject::connect(&tab.hotspot(), &DiskHotspotService::findingsChanged, card, refresh);
    refresh();
    return card;
}

} // namespace orv
