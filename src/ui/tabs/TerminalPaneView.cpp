/*
 * Stacks the path bar, the control banner and the terminal of one tab, and passes their requests
 * on to the tab operations or the shell session. The session is fetched once by tab id and shared
 * by pointer for the life of the pane. The toggle and the panel's close button only write the
 * blocks panel default; its change signal leads to applyBlocksPanelSetting(), which alone creates
 * and removes the panel. That way panes listening to the same defaults stay in step.
 */
#include "ui/tabs/TerminalPaneView.h"

#include "config/StandardDefaults.h"
#include "ui/base/SymbolIcons.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"
#include "ui/base/OrvTheme.h"
#include "ui/tabs/TerminalPaneLogic.h"
#include "ui/tabs/TerminalPathBar.h"
#include "ui/terminal/InteractiveControlBanner.h"
#include "ui/terminal/TerminalBlocksPanel.h"
#include "ui/terminal/TerminalViewHost.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

TerminalPaneView::TerminalPaneView(const Services &services, const TerminalTab &tab, QWidget *parent)
    : QWidget(parent), m_tabs(services.tabs), m_defaults(services.defaults), m_tab(tab),
      m_session(services.sessions.session(tab.id, tab.currentDirectory))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    m_pathBar = new TerminalPathBar(this);
    m_pathBar->setDirectory(tab.currentDirectory);
    connect(m_pathBar, &TerminalPathBar::navigateRequested, this, [this](const QString &folder) {
        // The tab id and the shell path are read at the click. The bar itself is not moved here;
        // it follows when setTab() brings the changed record.
        TerminalPaneLogic::navigate(m_tabs, m_tab.id, m_session->shellPath(), folder);
    });
    m_toggle = new QToolButton(this);
    m_toggle->setAutoRaise(true);
    m_toggle->setFixedSize(32, 32);
    m_toggle->setIconSize(QSize(14, 14));
    // Without a focus policy a click on the toggle leaves the keyboard in the terminal.
    m_toggle->setFocusPolicy(Qt::NoFocus);
    connect(m_toggle, &QToolButton::clicked, this,
            [this] { m_defaults.setTerminalBlocksPanelVisible(!m_defaults.terminalBlocksPanelVisible()); });
    header->addWidget(m_pathBar, 1);
    header->addWidget(m_toggle);
    header->addSpacing(6);
    column->addLayout(header);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    m_banner = new InteractiveControlBanner(m_session->interactiveControl(), this);
    connect(m_banner, &InteractiveControlBanner::runInTerminalRequested, this,
            [this](const QString &command) { m_session->sendCommand(command); });
    column->addWidget(m_banner);

    m_terminalRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_terminalRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_host = new TerminalViewHost(m_session, services.terminalViews, m_terminalRow);
    // The stretch of 1 gives the terminal the remaining width when the panel, added later with no
    // stretch, shares this row.
    row->addWidget(m_host, 1);
    column->addWidget(m_terminalRow, 1);

    connect(&m_defaults, &StandardDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1StringView(StandardDefaultsKeys::kTerminalBlocksPanelVisible))
            applyBlocksPanelSetting();
    });
    // Sets the toggle's first icon and tooltip, and opens the panel if the default is already on.
    // It needs m_toggle and m_terminalRow, so it comes after both are built.
    applyBlocksPanelSetting();
}

TerminalPaneView::~TerminalPaneView() = default;

OrvTerminalView *TerminalPaneView::terminalView() const
{
    return m_host->terminalView();
}

// Expects the same tab id as at construction: m_session is not fetched again, and only the folder
// shown in the path bar follows.
void TerminalPaneView::setTab(const TerminalTab &tab)
{
    m_tab = tab;
    m_pathBar->setDirectory(tab.currentDirectory);
}

void TerminalPaneView::applyBlocksPanelSetting()
{
    const bool shown = m_defaults.terminalBlocksPanelVisible();
    const TerminalPaneLogic::BlocksToggle face = TerminalPaneLogic::blocksToggle(shown);
    m_toggle->setIcon(symbolIcon(QStringLiteral("square.stack.3d.up"),
                                 face.accent ? OrvTheme::accent() : OrvTheme::textSecondary()));
    m_toggle->setToolTip(face.toolTip);
    m_toggle->setAccessibleName(face.toolTip);

    // m_panel itself records whether the panel is open. This return keeps a repeated "on" from
    // adding a second panel, and keeps the first call with the default off from reaching the
    // branch below with null pointers.
    if (shown == (m_panel != nullptr))
        return;
    if (shown) {
        m_panelLine = dividerLine(Qt::Vertical, m_terminalRow);
        // Made afresh each time it shows, with every row closed.
        // A re-run goes through the command guard, as every line the agent types.
        m_panel = TerminalBlocksPanel::forSession(m_session.get(), m_terminalRow);
        connect(m_panel, &TerminalBlocksPanel::closeRequested, this,
                [this] { m_defaults.setTerminalBlocksPanelVisible(false); });
        m_terminalRow->layout()->addWidget(m_panelLine);
        m_terminalRow->layout()->addWidget(m_panel);
        m_panelLine->show();
        m_panel->show();
    } else {
        // Later: the close request being handled may come from the panel itself.
        m_panel->hide();
        m_panel->deleteLater();
        // Cleared now although the widget lives until the event loop deletes it, so switching the
        // panel on again before then builds a new one instead of reusing the dying one.
        // blocksPanel() also reads null from here on.
        m_panel = nullptr;
        m_panelLine->hide();
        m_panelLine->deleteLater();
        m_panelLine = nullptr;
    }
}

} // namespace orv

#include "moc_TerminalPaneView.cpp"
