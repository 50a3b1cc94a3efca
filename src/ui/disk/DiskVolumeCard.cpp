#include "ui/disk/DiskVolumeCard.h"

#include "ui/disk/DiskAnalyzerView.h"

#include <QWidget>

namespace orv {

QWidget *makeDiskVolumeCard(DiskAnalyzerView &tab, QWidget *parent)
{
    Q_UNUSED(tab);
    auto *card = new QWidget(parent);
    card->setFixedHeight(0);
    return card;
}

} // namespace orv
