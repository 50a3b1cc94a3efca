#include "ui/disk/DiskBreadcrumbBar.h"

#include "ui/disk/DiskAnalyzerView.h"

#include <QWidget>

namespace orv {

QWidget *makeDiskBreadcrumb(DiskAnalyzerView &tab, QWidget *parent)
{
    Q_UNUSED(tab);
    auto *bar = new QWidget(parent);
    bar->setFixedHeight(0);
    return bar;
}

} // namespace orv
