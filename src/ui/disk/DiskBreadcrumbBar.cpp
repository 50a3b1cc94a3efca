/*
 * Creates the tab's breadcrumb bar, sends its clicks to navigate and refills it whenever the
 * focus, the root or the tree changes.
 */
#include "ui/disk/DiskBreadcrumbBar.h"

#include "ui/disk/DiskAnalyzerView.h"
#include "ui/disk/DiskBreadcrumbView.h"
#include "ui/disk/DiskViewSupport.h"

namespace orv {

QWidget *makeDiskBreadcrumb(DiskAnalyzerView &tab, QWidget *parent)
{
    auto *bar = new DiskBreadcrumbView(tab.tabOperations(), [&tab](const DiskNodePtr &node) { tab.navigate(node); }, parent);
    auto refresh = [bar, &tab] {
        std::vector<DiskNodePtr> chain = tab.breadcrumb();
        // Visibility is decided first, because the move below gives the chain away.
        bar->setVisible(!chain.empty());
        bar->setBreadcrumb(std::move(chain));
    };
    // With bar as the context, Qt drops the connection when the bar is deleted.
    QObject::connect(&tab, &DiskAnalyzerView::focusChanged, bar, refresh);
    QObject::connect(&tab, &DiskAnalyzerView::rootNodeChanged, bar, refresh);
    QObject::connect(&tab, &DiskAnalyzerView::refreshTickChanged, bar, refresh);
    refresh();
    return bar;
}

} // namespace orv
