#pragma once
// The path from the scan root down to the displayed folder, shown by the explorer's path
// bar (without editing or drops); a click on a segment displays that scan node, and a
// segment above the scan root does nothing. GUI thread.
#include "disk/DiskNode.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace orv {

class FileExplorerPathBar;
class TabOperations;

class DiskBreadcrumbView : public QWidget {
    Q_OBJECT
public:
    DiskBreadcrumbView(TabOperations &tabs, std::function<void(const DiskNodePtr &)> onNavigate,
                       QWidget *parent = nullptr);

    void setBreadcrumb(std::vector<DiskNodePtr> breadcrumb);
    FileExplorerPathBar *pathBar() const { return m_bar; }
    // The node of a clicked segment's folder: the first of the chain with that path.
    DiskNodePtr nodeForPath(const QString &path) const;
    void segmentClicked(const QString &path);

private:
    TabOperations &m_tabs;
    std::function<void(const DiskNodePtr &)> m_onNavigate;
    std::vector<DiskNodePtr> m_breadcrumb;
    FileExplorerPathBar *m_bar = nullptr;
    QWidget *m_empty = nullptr;
};

} // namespace orv
