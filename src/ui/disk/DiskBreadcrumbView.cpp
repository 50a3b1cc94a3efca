/*
 * Shows a chain of scan nodes as path segments and turns a clicked segment back into its node.
 * setBreadcrumb stores the chain and hands the bar the path of its last node; the bar reports
 * clicks as plain paths, which nodeForPath looks up in the stored chain before m_onNavigate runs.
 * An empty chain swaps the bar for a blank strip.
 */
#include "ui/disk/DiskBreadcrumbView.h"

#include "ui/base/OrvTheme.h"
#include "ui/explorer/FileExplorerPathBar.h"

#include <QDir>
#include <QVBoxLayout>

namespace orv {

DiskBreadcrumbView::DiskBreadcrumbView(TabOperations &tabs, std::function<void(const DiskNodePtr &)> onNavigate,
                                       QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_onNavigate(std::move(onNavigate))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new FileExplorerPathBar(m_tabs, false, this);
    connect(m_bar, &FileExplorerPathBar::navigateRequested, this, &DiskBreadcrumbView::segmentClicked);
    layout->addWidget(m_bar);
    m_empty = new QWidget(this);
    m_empty->setFixedHeight(28);
    m_empty->setAutoFillBackground(true);
    QPalette p = m_empty->palette();
    p.setColor(QPalette::Window, withAlpha(OrvTheme::surface(), 0.5));
    m_empty->setPalette(p);
    layout->addWidget(m_empty);
    // Starts on the blank strip until a chain arrives.
    setBreadcrumb({});
}

void DiskBreadcrumbView::setBreadcrumb(std::vector<DiskNodePtr> breadcrumb)
{
    m_breadcrumb = std::move(breadcrumb);
    const bool empty = m_breadcrumb.empty();
    m_bar->setVisible(!empty);
    m_empty->setVisible(empty);
    if (!empty)
        m_bar->setPath(m_breadcrumb.back()->path());
}

DiskNodePtr DiskBreadcrumbView::nodeForPath(const QString &path) const
{
    // Both sides are cleaned before comparing, so a segment path "/data/" still matches a node at
    // "/data".
    const QString wanted = QDir::cleanPath(path);
    for (const DiskNodePtr &node : m_breadcrumb) {
        if (QDir::cleanPath(node->path()) == wanted)
            return node;
    }
    return nullptr;
}

void DiskBreadcrumbView::segmentClicked(const QString &path)
{
    if (const DiskNodePtr node = nodeForPath(path); node && m_onNavigate)
        m_onNavigate(node);
}

} // namespace orv

#include "moc_DiskBreadcrumbView.cpp"
