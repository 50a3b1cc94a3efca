/*
 * Runs one disk tab by turning the signals of its scan and probe services into a tree, a focus, a
 * published snapshot and a visible page. A finished scan replaces m_rootNode; until then the
 * previous tree stays, so a rescan shows its progress over the old result. displayedNode decides
 * which node is on show, and updateStateArea derives the page from that node and the scanner's
 * state. Code that changes the tree or the focus must therefore end in updateStateArea, either
 * directly or through setFocusedNode.
 */
#include "ui/disk/DiskAnalyzerView.h"

#include "app/DiskState.h"
#include "app/TabListState.h"
#include "config/ConfigStore.h"
#include "config/DiskInsightStore.h"
#include "config/DiskSettings.h"
#include "disk/DiskAnalyzerSnapshot.h"
#include "disk/DiskHotspotService.h"
#include "disk/DiskScanService.h"
#include "disk/VolumeInfo.h"
#include "platform/TimerSource.h"
#include "ui/base/OrvTheme.h"
#include "ui/disk/DiskAnalyzerLogic.h"
#include "ui/disk/DiskBreadcrumbBar.h"
#include "ui/disk/DiskMainContent.h"
#include "ui/disk/DiskStateViews.h"
#include "ui/disk/DiskStatusBar.h"
#include "ui/disk/DiskViewSupport.h"
#include "ui/disk/DiskVolumeCard.h"

#include <QDir>
#include <QGridLayout>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace orv {

namespace DiskDetailTabs {

// fromRawValue searches this list, so a new tab has to be added here as well as in rawValue, or
// its text will not be found.
const QList<DiskDetailTab> &all()
{
    static const QList<DiskDetailTab> tabs{DiskDetailTab::reclaim, DiskDetailTab::list, DiskDetailTab::sunburst,
                                           DiskDetailTab::topExtensions, DiskDetailTab::topFiles};
    return tabs;
}

// The texts must differ from one another, since fromRawValue returns the first tab whose text
// matches.
QString rawValue(DiskDetailTab tab)
{
    switch (tab) {
    case DiskDetailTab::reclaim: return u"Limpar"_s;
    case DiskDetailTab::list: return u"Lista"_s;
    case DiskDetailTab::sunburst: return u"Sunburst"_s;
    case DiskDetailTab::topExtensions: return u"Extensões"_s;
    case DiskDetailTab::topFiles: return u"Top Arquivos"_s;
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

namespace {

// Whether anything (a link too) is still there.
bool pathExists(const QString &path)
{
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as present. A
    // failing call counts as gone, whatever its reason.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

constexpr std::chrono::milliseconds kStatusLifetime{4000};

} // namespace

// The widgets belong to their Qt parents; these pointers only refer to them.
struct DiskAnalyzerView::Parts {
    QStackedWidget *area = nullptr;
    DiskIdlePlaceholder *idle = nullptr;
    DiskScanningView *scanning = nullptr;
    DiskErrorView *error = nullptr;
    QWidget *resultPage = nullptr;
    QGridLayout *resultGrid = nullptr;
    QWidget *mainContent = nullptr;
    // Set when the build of mainContent is queued and never cleared, so repeated progress updates
    // queue it only once.
    bool mainContentQueued = false;
    DiskScanningOverlay *overlay = nullptr;
    DiskInlineErrorBanner *inlineError = nullptr;
    DiskStatusBanner *banner = nullptr;
    DiskStatusBar *statusBar = nullptr;
    QList<QShortcut *> upKeys;
};

DiskAnalyzerView::DiskAnalyzerView(const Setup &setup, QWidget *parent)
    : QWidget(parent), m_tabs(setup.tabs), m_tabList(setup.tabList), m_disk(setup.disk), m_config(setup.config),
      m_filePicker(setup.filePicker), m_summaryDropped(setup.summaryDropped), m_directory(setup.directory),
      m_tabId(setup.tabId),
      m_home(setup.home.isEmpty() ? QDir::homePath() : setup.home),
      m_timers(setup.timers ? setup.timers : &TimerSource::system()), m_scanner(new DiskScanService(this)),
      m_hotspot(new DiskHotspotService(setup.insights, setup.trash, this)),
      m_volumeInfo(std::make_unique<std::optional<VolumeInfo>>()),
      m_skipDevDirs(setup.config.get(Settings::diskAnalyzerSkipDevDirs)),
      m_parts(std::make_unique<Parts>())
{
    Parts &p = *m_parts;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Slots filled by the child views' own files.
    column->addWidget(makeDiskVolumeCard(*this, this));
    // The breadcrumb asks for breadcrumb() while it is being made, which reads the scanner;
    // m_scanner must exist by this point.
    column->addWidget(makeDiskBreadcrumb(*this, this));
    column->addWidget(dividerLine(Qt::Horizontal, this));

    p.area = new QStackedWidget(this);
    p.idle = new DiskIdlePlaceholder(*this, p.area);
    p.scanning = new DiskScanningView(*this, p.area);
    p.error = new DiskErrorView(*this, p.area);
    p.resultPage = new QWidget(p.area);
    p.resultGrid = new QGridLayout(p.resultPage);
    p.resultGrid->setContentsMargins(0, 0, 0, 0);
    p.overlay = new DiskScanningOverlay(*this, p.resultPage);
    p.inlineError = new DiskInlineErrorBanner(*this, p.resultPage);
    // The overlay, the error banner and later the main content share one grid cell, so they lie on
    // top of each other. The top alignment keeps the banner from filling the cell.
    p.resultGrid->addWidget(p.overlay, 0, 0);
    p.resultGrid->addWidget(p.inlineError, 0, 0, Qt::AlignTop);
    for (QWidget *page : {static_cast<QWidget *>(p.idle), static_cast<QWidget *>(p.scanning),
                          static_cast<QWidget *>(p.error), p.resultPage})
        p.area->addWidget(page);
    column->addWidget(p.area, 1);

    p.banner = new DiskStatusBanner(*this, this);
    p.banner->hide();
    column->addWidget(p.banner);
    column->addWidget(dividerLine(Qt::Horizontal, this));
    p.statusBar = new DiskStatusBar(*this, this);
    column->addWidget(p.statusBar);

    // Escape, Delete and Ctrl+Up go one level up while a folder is focused.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Delete),
                                     QKeySequence(Qt::CTRL | Qt::Key_Up)}) {
        auto *shortcut = new QShortcut(keys, this);
        // The keys act only while the keyboard focus is inside this tab. They start disabled
        // because no folder is focused yet.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, &DiskAnalyzerView::navigateUp);
        p.upKeys.append(shortcut);
    }

    m_scanner->setSkipDevDirectories(m_skipDevDirs);
    connect(m_scanner, &DiskScanService::stateChanged, this, &DiskAnalyzerView::onScanStateChanged);
    connect(m_hotspot, &DiskHotspotService::findingsChanged, this, &DiskAnalyzerView::onFindingsChanged);
    updateStateArea();
}

// A closed tab stops its work.
DiskAnalyzerView::~DiskAnalyzerView()
{
    // The services are child objects that the QObject base deletes after this class's members are
    // gone, so they are stopped here while the data their slots use still exists.
    m_scanner->cancel();
    m_hotspot->cancel();
}

DiskNodeServices DiskAnalyzerView::nodeServices() const { return {&m_tabs, &m_filePicker}; }

DiskNodePtr DiskAnalyzerView::displayedNode() const
{
    if (m_focusedNode)
        return m_focusedNode;
    const DiskScanState &state = m_scanner->state();
    if (state.kind == DiskScanState::Kind::done && state.root)
        return state.root;
    // Once a new scan is running or has failed, the state is no longer done, and the last tree
    // stays on show from here.
    return m_rootNode;
}

std::vector<DiskNodePtr> DiskAnalyzerView::breadcrumb() const
{
    const DiskNodePtr node = displayedNode();
    return node ? node->ancestry() : std::vector<DiskNodePtr>{};
}

// The optional sits behind a pointer because the header only forward-declares VolumeInfo.
const std::optional<VolumeInfo> &DiskAnalyzerView::volumeInfo() const { return *m_volumeInfo; }

void DiskAnalyzerView::setFocusedNode(DiskNodePtr node)
{
    // An unchanged focus sends no signal and does not refresh the page; callers that need the
    // refresh anyway must ask for it themselves.
    if (node == m_focusedNode)
        return;
    m_focusedNode = std::move(node);
    for (QShortcut *shortcut : m_parts->upKeys)
        shortcut->setEnabled(m_focusedNode != nullptr);
    Q_EMIT focusChanged();
    updateStateArea();
}

void DiskAnalyzerView::scanFolder() { m_scanner->scan(m_directory); }

void DiskAnalyzerView::probeHome() { m_hotspot->probe(m_home); }

void DiskAnalyzerView::startScan()
{
    // Without a focus, displayedNode falls back to the last root, so a repeated scan starts from
    // the whole tree and not from a folder of it.
    setFocusedNode({});
    probeHome();
    scanFolder();
}

void DiskAnalyzerView::retryScan()
{
    setFocusedNode({});
    scanFolder();
}

void DiskAnalyzerView::cancelScan() { m_scanner->cancel(); }

void DiskAnalyzerView::rescan()
{
    setFocusedNode({});
    refreshVolumeInfo();
    probeHome();
    scanFolder();
}

void DiskAnalyzerView::setSkipDeveloperFolders(bool skip)
{
    m_skipDevDirs = skip;
    m_config.set(Settings::diskAnalyzerSkipDevDirs, skip);
    // The scanner has to know the new value before scanFolder starts the scan that should use it.
    m_scanner->setSkipDevDirectories(skip);
    setFocusedNode({});
    scanFolder();
}

void DiskAnalyzerView::navigate(const DiskNodePtr &node)
{
    // Nodes are compared by id, not by pointer. A null node takes the other branch and clears the
    // focus too.
    if (node && m_rootNode && node->id() == m_rootNode->id())
        setFocusedNode({});
    else
        setFocusedNode(node);
}

void DiskAnalyzerView::focus(const DiskNodePtr &node) { setFocusedNode(node); }

void DiskAnalyzerView::navigateUp()
{
    DiskNode *parent = m_focusedNode ? m_focusedNode->parent() : nullptr;
    // With the root /a and the focus on /a/b/c, the first call focuses /a/b and the second clears
    // the focus, since the root is shown as no focus. A node without a parent also clears it.
    if (!parent || (m_rootNode && parent->id() == m_rootNode->id()))
        setFocusedNode({});
    else
        setFocusedNode(parent->shared());
}

void DiskAnalyzerView::handleMutation()
{
    // The scanned folder itself is gone: nothing of the tree is left to show.
    if (m_rootNode && !pathExists(m_rootNode->path())) {
        // The tree and the scanner's result go before the focus is cleared, because displayedNode
        // would otherwise still find the deleted root in one of them.
        m_rootNode.reset();
        m_completedScanId = {};
        m_scanner->forgetResult();
        setFocusedNode({});
        if (m_tabId) {
            m_disk.dropTab(*m_tabId);
            if (m_summaryDropped)
                m_summaryDropped();
        }
        ++m_refreshTick;
        Q_EMIT rootNodeChanged();
        Q_EMIT refreshTickChanged();
        // Needed even after setFocusedNode, which returns early when no folder was focused.
        updateStateArea();
        return;
    }
    // A focused folder that is gone: one level up. A context menu has already detached
    // it, so its place is found again from the root by its path.
    if (m_focusedNode && !pathExists(m_focusedNode->path())) {
        // A node that still has its parent can simply step up; the search below is for a detached
        // one.
        if (m_focusedNode->parent() || !m_rootNode) {
            navigateUp();
        } else {
            const QString gone = m_focusedNode->path();
            DiskNodePtr holder = m_rootNode;
            // Walks down from the root to the deepest folder still in the tree: for /d/x/y/z it
            // reaches /d/x and then /d/x/y.
            for (bool deeper = true; deeper;) {
                deeper = false;
                for (const DiskNodePtr &child : holder->children()) {
                    // The added slash keeps /d/x from matching /d/xy, and keeps the lost folder
                    // from matching itself.
                    if (child->isDirectory && gone.startsWith(child->path() + u'/')) {
                        holder = child;
                        deeper = true;
                        break;
                    }
                }
            }
            // The root is expressed as no focus, as in navigate and navigateUp.
            setFocusedNode(holder == m_rootNode ? DiskNodePtr() : holder);
        }
    }
    ++m_refreshTick;
    Q_EMIT refreshTickChanged();
    if (m_rootNode)
        publishDiskSnapshot(m_rootNode);
}

void DiskAnalyzerView::refreshVolumeInfo()
{
    *m_volumeInfo = VolumeInfo::forPath(m_directory);
    Q_EMIT volumeInfoChanged();
}

void DiskAnalyzerView::showStatus(const QString &text)
{
    // Each message gets its own number, so an older timer cannot hide a newer text. With A shown
    // at 0 s and B at 3 s, A's timer at 4 s finds number 2 instead of 1 and returns; B goes at 7
    // s.
    const int generation = ++m_statusGeneration;
    m_statusMessage = text;
    m_parts->banner->setStatus(text);
    m_parts->banner->show();
    Q_EMIT statusMessageChanged();
    m_timers->singleShot(kStatusLifetime, this, [this, generation] {
        if (generation != m_statusGeneration)
            return;
        m_statusMessage.reset();
        m_parts->banner->hide();
        Q_EMIT statusMessageChanged();
    });
}

void DiskAnalyzerView::dismissStatus()
{
    // The number may stay as it is: a later showStatus raises it, so the timer still pending
    // cannot cut that message short.
    m_statusMessage.reset();
    m_parts->banner->hide();
    Q_EMIT statusMessageChanged();
}

void DiskAnalyzerView::selectDetailTab(DiskDetailTab tab)
{
    if (tab == m_selectedDetailTab)
        return;
    m_selectedDetailTab = tab;
    Q_EMIT selectedDetailTabChanged();
}

bool DiskAnalyzerView::looksLikeErrorStatus(const QString &text) { return DiskAnalyzerLogic::looksLikeErrorStatus(text); }

void DiskAnalyzerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshVolumeInfo();
    m_scanner->setSkipDevDirectories(m_skipDevDirs);
    probeHome();
    // The volume and the probe are refreshed at every show, but this scan starts at most once.
    // While the tab list refuses it the flag stays false, so the next show asks again.
    if (!m_didStartInitialScan && m_tabList.diskAnalyzerMayScanOnAppear(m_tabId)) {
        m_didStartInitialScan = true;
        scanFolder();
    }
}

void DiskAnalyzerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The banner's text stays; only its pending dismissal is dropped.
    ++m_statusGeneration;
}

void DiskAnalyzerView::onScanStateChanged()
{
    const DiskScanState &state = m_scanner->state();
    const QUuid completed = state.kind == DiskScanState::Kind::done && state.root ? state.root->id() : QUuid();
    // This slot also runs for changes during a scan. The id is null until a tree is finished, so
    // the block below handles each finished tree once and an unfinished scan leaves m_rootNode
    // alone.
    if (completed != m_completedScanId) {
        m_completedScanId = completed;
        if (!completed.isNull()) {
            m_rootNode = state.root;
            // Cleared by hand because setFocusedNode would send no focusChanged if nothing was
            // focused, though the displayed tree is a new one. The shortcuts must be switched off
            // here for the same reason.
            m_focusedNode.reset();
            for (QShortcut *shortcut : m_parts->upKeys)
                shortcut->setEnabled(false);
            Q_EMIT focusChanged();
            Q_EMIT rootNodeChanged();
            m_hotspot->learnFromScan(*m_rootNode, m_home);
            // Storing the count keeps a later findingsChanged with the same number from publishing
            // this snapshot again.
            m_findingCount = m_hotspot->findings().size();
            publishDiskSnapshot(m_rootNode);
        }
    }
    updateStateArea();
}

void DiskAnalyzerView::onFindingsChanged()
{
    const qsizetype count = m_hotspot->findings().size();
    if (count == m_findingCount)
        return;
    // Stored even without a tree; the snapshot published when a scan finishes reads the current
    // findings anyway.
    m_findingCount = count;
    if (m_rootNode)
        publishDiskSnapshot(m_rootNode);
}

void DiskAnalyzerView::publishDiskSnapshot(const DiskNodePtr &root)
{
    // A view without a tab id has no place in the disk state, so it publishes nothing.
    if (!m_tabId || !root)
        return;
    m_disk.updateSnapshot(*m_tabId, DiskAnalyzerSnapshot::from(*root, m_directory, m_hotspot->findings()));
}

void DiskAnalyzerView::ensureMainContent()
{
    Parts &p = *m_parts;
    if (p.mainContent)
        return;
    // Built once, during the first scan or when there is first something to show; it
    // follows the tab itself.
    p.mainContent = makeDiskMainContent(*this, p.resultPage);
    p.resultGrid->addWidget(p.mainContent, 0, 0);
    // The main content is created after these two and would cover them. The banner is raised last
    // and ends up on top.
    p.overlay->raise();
    p.inlineError->raise();
}

void DiskAnalyzerView::updateStateArea()
{
    Parts &p = *m_parts;
    const DiskScanState &state = m_scanner->state();
    const DiskNodePtr shown = displayedNode();
    using Kind = DiskScanState::Kind;
    // Without a tree the scanner's state picks the whole page; with one, the result page stays and
    // the state only switches the overlay and the banner.
    if (!shown) {
        switch (state.kind) {
        case Kind::idle:
        // A finished state that has no root offers nothing to show and is treated like idle.
        case Kind::done: p.area->setCurrentWidget(p.idle); break;
        case Kind::scanning:
            p.scanning->setProgress(state.progress);
            p.area->setCurrentWidget(p.scanning);
            // The result's views are made while the scan runs, in an event of their own,
            // so that the finished scan only fills them.
            if (!p.mainContent && !std::exchange(p.mainContentQueued, true))
                QTimer::singleShot(0, this, [this] { ensureMainContent(); });
            break;
        case Kind::error:
            p.error->setMessage(state.message);
            p.area->setCurrentWidget(p.error);
            break;
        }
        return;
    }
    // May come before the queued build, which then finds the content made and does nothing.
    ensureMainContent();
    p.overlay->setVisible(state.kind == Kind::scanning);
    if (state.kind == Kind::scanning)
        p.overlay->setProgress(state.progress);
    p.inlineError->setVisible(state.kind == Kind::error);
    if (state.kind == Kind::error)
        p.inlineError->setMessage(state.message);
    p.area->setCurrentWidget(p.resultPage);
}

} // namespace orv

#include "moc_DiskAnalyzerView.cpp"
