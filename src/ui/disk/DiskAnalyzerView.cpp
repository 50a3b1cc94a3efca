#include "ui/disk/DiskAnalyzerView.h"

#include "app/AppState.h"
#include "disk/DiskHotspotService.h"
#include "disk/DiskScanService.h"
#include "disk/VolumeInfo.h"
#include "config/DiskInsightStore.h"
#include "ui/disk/DiskBreadcrumbBar.h"
#include "ui/disk/DiskMainContent.h"
#include "ui/disk/DiskVolumeCard.h"

#include <QDir>
#include <QVBoxLayout>

namespace orv {

namespace DiskDetailTabs {

const QList<DiskDetailTab> &all()
{
    static const QList<DiskDetailTab> tabs{DiskDetailTab::reclaim, DiskDetailTab::list, DiskDetailTab::sunburst,
                                           DiskDetailTab::topExtensions, DiskDetailTab::topFiles};
    return tabs;
}

QString rawValue(DiskDetailTab tab)
{
    switch (tab) {
    case DiskDetailTab::reclaim: return QStringLiteral("Limpar");
    case DiskDetailTab::list: return QStringLiteral("Lista");
    case DiskDetailTab::sunburst: return QStringLiteral("Sunburst");
    case DiskDetailTab::topExtensions: return QStringLiteral("Extensões");
    case DiskDetailTab::topFiles: return QStringLiteral("Top Arquivos");
    }
    return {};
}

std::optional<DiskDetailTab> fromRawValue(const QString &raw)
{
    for (DiskDetailTab tab : all()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace DiskDetailTabs

struct DiskAnalyzerView::Parts {};

DiskAnalyzerView::DiskAnalyzerView(const Setup &setup, QWidget *parent)
    : QWidget(parent), m_appState(setup.appState), m_directory(setup.directory), m_tabId(setup.tabId),
      m_home(setup.home.isEmpty() ? QDir::homePath() : setup.home), m_timers(setup.timers),
      m_scanner(new DiskScanService(this)),
      m_hotspot(new DiskHotspotService(DiskInsightStore::shared(), setup.trash, this)),
      m_volumeInfo(std::make_unique<std::optional<VolumeInfo>>())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeDiskVolumeCard(*this, this));
    column->addWidget(makeDiskBreadcrumb(*this, this));
    column->addWidget(makeDiskMainContent(*this, this), 1);
}

DiskAnalyzerView::~DiskAnalyzerView() = default;

DiskNodePtr DiskAnalyzerView::displayedNode() const { return m_focusedNode ? m_focusedNode : m_rootNode; }
std::vector<DiskNodePtr> DiskAnalyzerView::breadcrumb() const
{
    const DiskNodePtr node = displayedNode();
    return node ? node->ancestry() : std::vector<DiskNodePtr>{};
}
const std::optional<VolumeInfo> &DiskAnalyzerView::volumeInfo() const { return *m_volumeInfo; }
void DiskAnalyzerView::startScan() {}
void DiskAnalyzerView::retryScan() {}
void DiskAnalyzerView::cancelScan() {}
void DiskAnalyzerView::rescan() {}
void DiskAnalyzerView::setSkipDeveloperFolders(bool skip) { m_skipDevDirs = skip; }
void DiskAnalyzerView::navigate(const DiskNodePtr &node) { setFocusedNode(node); }
void DiskAnalyzerView::focus(const DiskNodePtr &node) { setFocusedNode(node); }
void DiskAnalyzerView::navigateUp() { setFocusedNode({}); }
void DiskAnalyzerView::handleMutation() {}
void DiskAnalyzerView::refreshVolumeInfo() {}
void DiskAnalyzerView::showStatus(const QString &text) { m_statusMessage = text; }
void DiskAnalyzerView::dismissStatus() { m_statusMessage.reset(); }
void DiskAnalyzerView::selectDetailTab(DiskDetailTab tab) { m_selectedDetailTab = tab; }
bool DiskAnalyzerView::looksLikeErrorStatus(const QString &) { return false; }
void DiskAnalyzerView::showEvent(QShowEvent *event) { QWidget::showEvent(event); }
void DiskAnalyzerView::hideEvent(QHideEvent *event) { QWidget::hideEvent(event); }
void DiskAnalyzerView::setFocusedNode(DiskNodePtr node)
{
    m_focusedNode = std::move(node);
    Q_EMIT focusChanged();
}
void DiskAnalyzerView::scanFolder() {}
void DiskAnalyzerView::probeHome() {}
void DiskAnalyzerView::onScanStateChanged() {}
void DiskAnalyzerView::onFindingsChanged() {}
void DiskAnalyzerView::publishDiskSnapshot(const DiskNodePtr &) {}
void DiskAnalyzerView::updateStateArea() {}

} // namespace orv
