#include "ui/disk/DiskBreadcrumbBar.h"

#include "ui/disk/DiskAnalyzerView.h"
#include "ui/disk/DiskBreadcrumbView.h"
#include "ui/disk/DiskViewSupport.h"

namespace orv {

QWidget *makeDiskBreadcrumb(DiskAnalyzerView &tab, QWidget *parent)
{
    AppState *state = DiskViewSupport::applicationState();
    if (!state) {
        auto *none = new QWidget(parent); // no application state (tests of the tab alone)
        none->setFixedHeight(0);
        return none;
    }
    auto *bar = new DiskBreadcrumbView(*state, [&tab](const DiskNodePtr &node) { tab.navigate(node); }, parent);
    auto refresh = [bar, &tab] {
        std::vector<DiskNodePtr> chain = tab.breadcrumb();
        bar->setVisible(!chain.empty());
        bar->setBreadcrumb(std::move(chain));
    };
    QObject::connect(&tab, &DiskAnalyzerView::focusChanged, bar, refresh);
    QObject::connect(&tab, &DiskAnalyzerView::rootNodeChanged, bar, refresh);
    QObject::connect(&tab, &DiskAnalyzerView::refreshTickChanged, bar, refresh);
    refresh();
    return bar;
}

} // namespace orv
