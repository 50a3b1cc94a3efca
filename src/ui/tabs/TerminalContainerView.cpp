/*
 * Keeps one content widget on screen for the selected tab. Most signals of the tab list only raise
 * m_stale; refresh() later chooses the content anew and either lets the present widget follow the
 * changed tab or swaps in a fresh one. The callbacks in m_tabContent belong to the widget in
 * m_view, so the two are replaced together. A swap or a change of the focused pane queues a
 * keyboard focus, which looks up the terminal only when it runs.
 */
#include "ui/tabs/TerminalContainerView.h"

#include "agent/TabKindRegistry.h"
#include "app/TabListState.h"
#include "ui/base/OrvTheme.h"
#include "ui/tabs/TabFallbackScreen.h"
#include "ui/tabs/TerminalTabsLogic.h"
#include "ui/terminal/OrvTerminalView.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orv {

TerminalContainerView::TerminalContainerView(const Services &services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const TabListState &list = m_services.tabList;
    // The shown tab or the one now selected; another tab's change is not this view's.
    const auto touches = [this](const QUuid &id) {
        return (m_content.tab && m_content.tab->id == id) || m_services.tabList.activeTabId() == id;
    };
    connect(&list, &TabListState::activeTabIdChanged, this, [this] { m_stale = true; });
    connect(&list, &TabListState::tabsReset, this, [this] { m_stale = true; });
    // Or-ing keeps a mark set by an earlier signal of the same operation; a plain assignment would
    // let a later change of an unrelated tab erase it.
    connect(&list, &TabListState::tabChanged, this, [this, touches](const QUuid &id) { m_stale |= touches(id); });
    connect(&list, &TabListState::tabRemoved, this, [this, touches](const QUuid &id) { m_stale |= touches(id); });
    connect(&list, &TabListState::tabInserted, this,
            [this, touches](qsizetype, const QUuid &id) { m_stale |= touches(id); });
    // Another pane of the shown tab took the keyboard.
    connect(&list, &TabListState::focusedMosaicPaneIdsChanged, this, [this] {
        // Looked up again and compared, so a pane change inside some other tab's mosaic ends here
        // and does not move the keyboard.
        const QUuid pane = focusedPane();
        if (pane == m_focusedPane)
            return;
        m_focusedPane = pane;
        focusActiveTerminalSoon();
    });
    // m_stale starts out true, so this first call builds content at once.
    refresh();
}

TerminalContainerView::~TerminalContainerView() = default;

void TerminalContainerView::refresh()
{
    if (!m_stale)
        return;
    // Cleared before the content is built: a signal that arrives during the build marks the view
    // stale again for the next refresh().
    m_stale = false;
    showSelected();
}

void TerminalContainerView::showSelected()
{
    const TabListState &list = m_services.tabList;
    const ContainerContent next = TerminalContainerLogic::choose(list.tabs(), list.activeTabId(), m_services.views);
    // m_hasContent matters for the first call without a tab: the default m_content is also noTab
    // with no id, so sameView() would hold and the function would return with no widget made.
    if (m_hasContent && m_content.sameView(next)) {
        m_content = next;
        // The same tab changed: its content follows without losing its state.
        const TabFollow follow = m_tabContent.follow && next.tab ? m_tabContent.follow(*next.tab) : TabFollow::kept;
        if (follow == TabFollow::keyboardMoved)
            focusActiveTerminalSoon();
        // A rebuild answer falls through to the swap below, as if another tab had been selected.
        if (follow != TabFollow::rebuild)
            return;
    }
    m_content = next;
    m_hasContent = true;
    if (m_view) {
        // Later: the request being handled may come from a control of this content.
        m_view->hide();
        m_view->deleteLater();
    }
    m_tabContent = makeContent(next);
    m_view = m_tabContent.view;
    // focusedPane() reads m_content, so this must follow its assignment; later pane signals are
    // compared with this value.
    m_focusedPane = focusedPane();
    layout()->addWidget(m_view);
    m_view->show();
    focusActiveTerminalSoon();
}

QUuid TerminalContainerView::focusedPane() const
{
    return m_content.tab ? m_services.tabList.focusedMosaicPaneIds().value(m_content.tab->id) : QUuid();
}

OrvTerminalView *TerminalContainerView::activeTerminal() const
{
    return m_tabContent.terminal ? m_tabContent.terminal() : nullptr;
}

void TerminalContainerView::focusActiveTerminalSoon()
{
    // With this view as context, the call is dropped if the view is destroyed first. If the
    // content is swapped before it runs, the new content's terminal gets the focus.
    QTimer::singleShot(0, this, [this] {
        if (OrvTerminalView *terminal = activeTerminal())
            terminal->setFocus(Qt::OtherFocusReason);
    });
}

TabContent TerminalContainerView::makeContent(const ContainerContent &content)
{
    using Kind = ContainerContent::Kind;
    const QColor detail = withAlpha(OrvTheme::textSecondary(), 0.8);

    if (content.kind == Kind::noTab) {
        auto *screen = new TabFallbackScreen(QStringLiteral("terminal"), QStringLiteral("Nenhuma aba aberta"), this);
        connect(screen->addButton(QStringLiteral("Nova Aba"), false), &QPushButton::clicked, this,
                [this] { TerminalTabsLogic::openNewTerminal(m_services.tabs, m_services.config, m_services.panels); });
        return {screen, {}, {}};
    }
    // Precondition: content of a kind other than noTab carries its tab.
    const TerminalTab &tab = *content.tab;
    // An absent maker, or one that returns no widget, ends at the unavailable screen below, which
    // has neither a follow nor a terminal callback.
    if (content.kind == Kind::view && m_services.makeContent) {
        TabContent made = m_services.makeContent(tab, this);
        if (made.view)
            return made;
    }
    const TabKind &kind = m_services.kinds.kind(tab.tabMode);
    auto *screen = new TabFallbackScreen(kind.icon, kind.title, this);
    screen->addDetail(TerminalContainerLogic::unavailableText(), 12, detail, 360);
    return {screen, {}, {}};
}

} // namespace orv

#include "moc_TerminalContainerView.cpp"
