/*
 * Lays out the treemap beside a column of tab buttons and one detail view, and keeps them in step
 * with the tab object. Clicks and view callbacks call m_tab, whose signals lead back to follow(),
 * which reads the displayed node, tick and selected tab again. follow() compares an identity
 * string made of tab and node id to choose between building a new detail view and passing the tick
 * to the present one. It sets m_node before rebuildDetail() reads it, and the constructor must
 * have made the buttons before the first follow().
 */
#include "ui/disk/DiskMainContent.h"

#include "disk/DiskHotspotService.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskAnalyzerView.h"
#include "ui/disk/DiskReclaimView.h"
#include "ui/disk/DiskSunburstView.h"
#include "ui/disk/DiskTableView.h"
#include "ui/disk/DiskTopExtensionsView.h"
#include "ui/disk/DiskTopFilesView.h"
#include "ui/disk/DiskTreemapView.h"
#include "ui/disk/DiskViewSupport.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orv {

namespace {

QString symbolOf(DiskDetailTab tab)
{
    switch (tab) {
    case DiskDetailTab::reclaim: return QStringLiteral("trash.circle");
    case DiskDetailTab::list: return QStringLiteral("list.bullet");
    case DiskDetailTab::sunburst: return QStringLiteral("circle.circle");
    case DiskDetailTab::topExtensions: return QStringLiteral("doc.on.doc");
    case DiskDetailTab::topFiles: return QStringLiteral("arrow.up.doc");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new tab lacks a symbol.
    return {};
}

} // namespace

DiskMainContent::DiskMainContent(DiskAnalyzerView &tab, DiskNodeServices services, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    DiskViewCallbacks callbacks;
    callbacks.onNavigate = [this](const DiskNodePtr &node) { m_tab.focus(node); };
    callbacks.onNavigateUp = [this] { m_tab.navigateUp(); };
    callbacks.onMutated = [this] { m_tab.handleMutation(); };
    callbacks.onMessage = [this](const QString &text) { m_tab.showStatus(text); };
    callbacks.guard = this;
    m_treemap = new DiskTreemapView(m_services, callbacks, m_splitter);
    m_treemap->setMinimumWidth(300);
    m_splitter->addWidget(m_treemap);

    auto *column = new QWidget(m_splitter);
    column->setMinimumWidth(250);
    m_detailColumn = new QVBoxLayout(column);
    m_detailColumn->setContentsMargins(0, 0, 0, 0);
    m_detailColumn->setSpacing(0);
    auto *bar = new QWidget(column);
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, OrvTheme::bg());
    bar->setPalette(p);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    // The buttons are appended in the order of DiskDetailTabs::all(). tabButton() and
    // refreshTabBar() find a button by its index in that list, so the two orders must stay the
    // same.
    for (DiskDetailTab detail : DiskDetailTabs::all()) {
        auto *button = new QToolButton(bar);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setText(DiskDetailTabs::rawValue(detail));
        button->setIconSize(QSize(12, 12));
        QFont f = button->font();
        f.setPointSizeF(11);
        button->setFont(f);
        // The click only asks the tab for the change; the button's look follows when
        // selectedDetailTabChanged reaches follow().
        connect(button, &QToolButton::clicked, this, [this, detail] { m_tab.selectDetailTab(detail); });
        row->addWidget(button);
        m_tabButtons << button;
    }
    row->addStretch(1);
    auto *up = new QToolButton(bar);
    up->setAutoRaise(true);
    up->setIcon(symbolIcon(QStringLiteral("arrow.up.circle"), OrvTheme::accent()));
    up->setIconSize(QSize(14, 14));
    up->setToolTip(QStringLiteral("Pasta pai"));
    up->setAccessibleName(QStringLiteral("Pasta pai"));
    connect(up, &QToolButton::clicked, this, [this] { m_tab.navigateUp(); });
    row->addWidget(up);
    row->addSpacing(4);
    m_up = up;
    m_detailColumn->addWidget(bar);
    m_detailColumn->addWidget(dividerLine(Qt::Horizontal, column));
    m_splitter->addWidget(column);
    // When the window is resized, the extra width goes to the treemap and the detail column keeps
    // its own.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_tabBar = bar;

    connect(&m_tab, &DiskAnalyzerView::focusChanged, this, &DiskMainContent::follow);
    connect(&m_tab, &DiskAnalyzerView::rootNodeChanged, this, &DiskMainContent::follow);
    connect(&m_tab, &DiskAnalyzerView::selectedDetailTabChanged, this, &DiskMainContent::follow);
    connect(&m_tab, &DiskAnalyzerView::refreshTickChanged, this, &DiskMainContent::follow);
    // follow() uses m_up and the tab buttons, so it runs after both exist. It also sets the icons
    // and builds the first detail view, which warmUp() then draws; in the other order warmUp()
    // would find buttons without icons.
    follow();
    warmUp();
}

void DiskMainContent::warmUp()
{
    // The content is usually made while the scan runs. Icons and glyphs are rasterised
    // the first time they are drawn and then cached: drawing them now keeps that work
    // out of the frame that shows the finished scan.
    ensurePolished();
    // The pixmap is thrown away: asking for it at the button's own icon size and pixel ratio is
    // what fills the cache, and another size or ratio would not serve the later paint.
    for (QAbstractButton *button : std::as_const(m_tabButtons) + QList<QAbstractButton *>{m_up})
        button->icon().pixmap(button->iconSize(), devicePixelRatioF());
    QImage scratch(QSize(16, 16) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(&scratch);
    const auto draw = [&painter](const QFont &font, const QString &text) {
        painter.setFont(font);
        painter.drawText(QPointF(0, 8), text);
    };
    // Labels and buttons are searched through the whole widget tree, so the texts of the treemap
    // and of the first detail view are drawn as well as those of the tab bar.
    for (const QLabel *label : findChildren<QLabel *>())
        draw(label->font(), label->text());
    for (const QAbstractButton *button : findChildren<QAbstractButton *>())
        draw(button->font(), button->text());
}

void DiskMainContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show without a width leaves the flag unset, so a later show can still place the divider.
    // Once placed, it is left alone, and a position the user dragged it to survives hiding and
    // showing the tab.
    if (m_placedDivider || width() <= 0)
        return;
    // The detail column starts wide enough for its tab bar and the list's columns where
    // the window allows, and at 350 points otherwise; the treemap takes the rest.
    m_placedDivider = true;
    // With a bar hint of 420 and a width of 1000, wanted is min(436, 500) = 436 and the treemap
    // gets 564. With a width of 600, wanted is 350, but the next line cuts it to 600 - 300 = 300
    // to leave the treemap its minimum width. The 250 there is the column's own minimum.
    const int wanted = std::max(350, std::min(m_tabBar->sizeHint().width() + 16, width() / 2));
    const int detail = std::min(wanted, std::max(250, width() - 300));
    m_splitter->setSizes({width() - detail, detail});
}

QAbstractButton *DiskMainContent::tabButton(DiskDetailTab tab) const
{
    const auto &all = DiskDetailTabs::all();
    // value() returns a null pointer for an index out of range, so a tab missing from the list
    // (index -1) gives null.
    return m_tabButtons.value(all.indexOf(tab));
}

QString DiskMainContent::treemapIdentity(const DiskNode &node)
{
    return QStringLiteral("treemap-") + DiskViewSupport::idText(node);
}

QString DiskMainContent::detailIdentity(DiskDetailTab tab, const DiskNode &node)
{
    return QStringLiteral("detail-") + DiskDetailTabs::rawValue(tab) + u'-' + DiskViewSupport::idText(node);
}

void DiskMainContent::follow()
{
    // The node may be null, before there is a result to show; the identity is then an empty
    // string.
    m_node = m_tab.displayedNode();
    const int tick = m_tab.refreshTick();
    m_treemap->setNode(m_node, tick);
    m_treemap->setRefreshTick(tick);
    const QString identity = m_node ? detailIdentity(m_tab.selectedDetailTab(), *m_node) : QString();
    // The test for a missing view matters on the first call: without a node the new identity is
    // empty and equals the initial m_detailIdentity, yet a view must still be built.
    if (identity != m_detailIdentity || !m_detail) {
        // The reclaim list shows no node: the one made before the first result stays.
        const bool keep = m_detail && m_detailIdentity.isEmpty() && qobject_cast<DiskReclaimView *>(m_detail)
            && m_tab.selectedDetailTab() == DiskDetailTab::reclaim;
        // Set after the keep test, which needs the old value, and also when the view is kept, so
        // that the next call with the same node and tab takes the tick branches below. Those have
        // no case for the reclaim view, which gets no tick.
        m_detailIdentity = identity;
        if (!keep)
            rebuildDetail();
    } else if (auto *table = qobject_cast<DiskTableView *>(m_detail)) {
        table->setRefreshTick(tick);
    } else if (auto *sunburst = qobject_cast<DiskSunburstView *>(m_detail)) {
        sunburst->setRefreshTick(tick);
    } else if (auto *extensions = qobject_cast<DiskTopExtensionsView *>(m_detail)) {
        extensions->setRefreshTick(tick);
    } else if (auto *files = qobject_cast<DiskTopFilesView *>(m_detail)) {
        files->setRefreshTick(tick);
    }
    refreshTabBar();
}

void DiskMainContent::rebuildDetail()
{
    if (m_detail) {
        // deleteLater() leaves the old view alive until the event loop runs again; hiding it keeps
        // it from sharing the column with its successor until then.
        m_detail->hide();
        m_detail->deleteLater(); // it may be what asked for the change
    }
    DiskViewCallbacks callbacks;
    callbacks.onNavigate = [this](const DiskNodePtr &node) { m_tab.focus(node); };
    callbacks.onNavigateUp = [this] { m_tab.navigateUp(); };
    callbacks.onMutated = [this] { m_tab.handleMutation(); };
    callbacks.onMessage = [this](const QString &text) { m_tab.showStatus(text); };
    callbacks.guard = this;
    const int tick = m_tab.refreshTick();
    QWidget *column = m_detailColumn->parentWidget();
    switch (m_tab.selectedDetailTab()) {
    case DiskDetailTab::reclaim:
        m_detail = new DiskReclaimView(
            m_tab.hotspot(), [this](const QString &text) { m_tab.showStatus(text); },
            [this] {
                m_tab.refreshVolumeInfo();
                m_tab.handleMutation();
            },
            column);
        break;
    case DiskDetailTab::list: {
        auto *table = new DiskTableView(m_services, callbacks, column);
        table->setNode(m_node, tick);
        m_detail = table;
        break;
    }
    case DiskDetailTab::sunburst: {
        auto *sunburst = new DiskSunburstView(m_services, callbacks, 4, column);
        sunburst->setNode(m_node, tick);
        m_detail = sunburst;
        break;
    }
    case DiskDetailTab::topExtensions: {
        auto *extensions = new DiskTopExtensionsView(15, column);
        extensions->setNode(m_node, tick);
        m_detail = extensions;
        break;
    }
    case DiskDetailTab::topFiles: {
        // The top-files list gets a copy without the navigation callbacks, since its rows are
        // files and not folders to enter. The other callbacks stay as they are.
        DiskViewCallbacks fileCallbacks = callbacks;
        fileCallbacks.onNavigate = nullptr;
        fileCallbacks.onNavigateUp = nullptr;
        auto *files = new DiskTopFilesView(m_services, fileCallbacks, 50, column);
        files->setNode(m_node, tick);
        m_detail = files;
        break;
    }
    }
    // The stretch of 1 gives the view the height left under the tab bar and the divider.
    m_detailColumn->addWidget(m_detail, 1);
}

void DiskMainContent::refreshTabBar()
{
    const auto &all = DiskDetailTabs::all();
    for (qsizetype i = 0; i < all.size(); ++i) {
        QAbstractButton *button = m_tabButtons[i];
        const bool selected = all[i] == m_tab.selectedDetailTab();
        const QColor color = selected ? OrvTheme::accent() : OrvTheme::textSecondary();
        button->setIcon(symbolIcon(symbolOf(all[i]), color));
        // The tint is written with HexArgb because the plain colour name drops the alpha, which
        // would paint the background as solid accent colour.
        button->setStyleSheet(selected ? QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 5px; "
                                                        "padding: 4px 6px; }")
                                             .arg(color.name(), withAlpha(OrvTheme::accent(), 0.10).name(QColor::HexArgb))
                                       : QStringLiteral("QToolButton { color: %1; padding: 4px 6px; }").arg(color.name()));
        button->setProperty("selected", selected);
    }
    m_up->setVisible(m_tab.focusedNode() != nullptr);
}

QWidget *makeDiskMainContent(DiskAnalyzerView &tab, QWidget *parent)
{
    return new DiskMainContent(tab, tab.nodeServices(), parent);
}

} // namespace orv

#include "moc_DiskMainContent.cpp"
