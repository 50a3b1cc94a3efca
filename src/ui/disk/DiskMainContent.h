#pragma once
// The disk tab's main content: the treemap of the displayed folder on the left and, on
// the right, the detail tabs ("Limpar", "Lista", "Sunburst", "Extensões", "Top Arquivos")
// above the selected detail view, with a parent-folder button while a folder is
// focused. The tab's layout calls makeDiskMainContent once, when it first has a node to
// show, and keeps the widget: the content follows the tab itself (focusChanged,
// rootNodeChanged, refreshTickChanged, selectedDetailTabChanged) and acts through its
// operations (focus, navigateUp, handleMutation, refreshVolumeInfo, showStatus,
// selectDetailTab). A new displayed node or detail tab builds the detail view afresh;
// a new refresh tick only makes the views recompute. GUI thread.
#include "disk/DiskNode.h"
#include "ui/disk/DiskViewSupport.h"

#include <QWidget>

class QAbstractButton;
class QSplitter;
class QVBoxLayout;

namespace orv {

class DiskAnalyzerView;
class DiskTreemapView;
enum class DiskDetailTab;

class DiskMainContent : public QWidget {
    Q_OBJECT
public:
    DiskMainContent(DiskAnalyzerView &tab, DiskNodeServices services, QWidget *parent = nullptr);

    DiskTreemapView *treemap() const { return m_treemap; }
    QWidget *detailView() const { return m_detail; }
    QAbstractButton *tabButton(DiskDetailTab tab) const;
    QAbstractButton *parentFolderButton() const { return m_up; }
    QSplitter *splitter() const { return m_splitter; }

    // "treemap-" + the node's id; "detail-" + the tab's title + "-" + the node's id.
    static QString treemapIdentity(const DiskNode &node);
    static QString detailIdentity(DiskDetailTab tab, const DiskNode &node);
    QString currentDetailIdentity() const { return m_detailIdentity; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void rebuildDetail();
    void refreshTabBar();
    void warmUp();

    DiskAnalyzerView &m_tab;
    DiskNodeServices m_services;
    DiskNodePtr m_node;
    QSplitter *m_splitter = nullptr;
    DiskTreemapView *m_treemap = nullptr;
    QList<QAbstractButton *> m_tabButtons;
    QAbstractButton *m_up = nullptr;
    QVBoxLayout *m_detailColumn = nullptr;
    QWidget *m_detail = nullptr;
    QWidget *m_tabBar = nullptr;
    QString m_detailIdentity;
    bool m_placedDivider = false;
};

QWidget *makeDiskMainContent(DiskAnalyzerView &tab, QWidget *parent);

} // namespace orv
