#include "ui/disk/DiskMainContent.h"

#include "ui/disk/DiskAnalyzerView.h"

#include <QLabel>

namespace orv {

QWidget *makeDiskMainContent(DiskAnalyzerView &tab, QWidget *parent)
{
    Q_UNUSED(tab);
    auto *label = new QLabel(QStringLiteral("Treemap"), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace orv
