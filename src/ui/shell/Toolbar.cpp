/*
 * Builds a row of icon buttons and wires each one to the object that does the work, holding only
 * references to those objects. Side panels are toggled or shown through PanelState, tabs open
 * through TabOperations, and the screenshot leaves as a signal. Buttons appear in the order they
 * are added, with an expanding spacer dividing the leading one from the rest. The workspace button
 * alone changes after construction: its help is rebuilt when the active workspace or the store's
 * list changes.
 */
#include "ui/shell/Toolbar.h"

#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "app/WorkspaceState.h"
#include "config/OrvWorkspaceStore.h"
#include "config/SettingsOpener.h"
#include "models/TabMode.h"
#include "ui/base/KeyMapping.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/SymbolIcons.h"

#include <QAbstractButton>
#include <QAction>
#include <QSizePolicy>
#include <QWidget>

namespace orv {

Toolbar::Toolbar(const Services &services, QWidget *parent)
    : QToolBar(parent), m_tabs(services.tabs), m_panels(services.panels), m_workspaces(services.workspaces),
      m_settings(services.settings)
{
    setObjectName(QStringLiteral("rootToolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The arrow Qt shows for the actions a narrow window cannot hold has no name.
    if (auto *more = findChild<QAbstractButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        // Qt creates this button itself and it is found by Qt's internal object name, so the
        // lookup is allowed to fail. The accessible name repeats the tooltip because the button
        // shows only an arrow.
        more->setToolTip(QStringLiteral("Mais ações"));
        more->setAccessibleName(more->toolTip());
    }

    // The navigation side: the explorer sidebar's toggle (the panels store its flag).
    connect(addSymbolAction(QStringLiteral("toolbar.fileBrowser"), QStringLiteral("sidebar.leading"), "Explorer"),
            &QAction::triggered, this,
            [this] { m_panels.setIsShowingFileBrowser(!m_panels.isShowingFileBrowser()); });
    // The primary actions sit on the trailing side.
    auto *spacer = new QWidget(this);
    // The spacer takes all the free width and so pushes what is added after it to the far edge. An
    // action added above this point would land on the leading side.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    // History, like the explorer and the shelf, is a toggle: the new value is the opposite of the
    // flag stored at the time of the click, so it stays right when the panel was closed some other
    // way.
    connect(addSymbolAction(QStringLiteral("toolbar.history"), QStringLiteral("clock.arrow.circlepath"),
                            "Histórico (⌘Y)"),
            &QAction::triggered, this,
            [this] { m_panels.setIsShowingHistory(!m_panels.isShowingHistory()); });
    // Kept in a member because its text changes later; the other actions are left to the toolbar
    // after they are wired.
    m_workspaceAction = addSymbolAction(QStringLiteral("toolbar.workspaces"), QStringLiteral("square.stack.3d.up"),
                                        "Workspaces");
    // Sets the flag instead of flipping it, so a second press leaves the panel open. The toolbox
    // and clipboard buttons work the same way.
    connect(m_workspaceAction, &QAction::triggered, this,
            [this] { m_panels.setIsShowingWorkspacePanel(true); });
    // The help names the active workspace, so it follows both the choice and renames.
    connect(&m_workspaces, &WorkspaceState::activeWorkspaceIdChanged, this, &Toolbar::updateWorkspaceHelp);
    connect(&m_workspaces.store(), &OrvWorkspaceStore::workspacesChanged, this, &Toolbar::updateWorkspaceHelp);
    // The signals report only later changes, so the first text is set here. It must come after
    // m_workspaceAction is assigned, as the method uses that pointer without a check.
    updateWorkspaceHelp();

    connect(addSymbolAction(QStringLiteral("toolbar.cockpit"), QStringLiteral("square.grid.2x2"),
                            "Cockpit multi-repo (⌘⇧K)"),
            &QAction::triggered, this, [this] { m_tabs.openTab(TabMode::cockpit); });
    connect(addSymbolAction(QStringLiteral("toolbar.timeline"), QStringLiteral("list.bullet.rectangle.portrait"),
                            "Execution Timeline (⌘⇧T)"),
            &QAction::triggered, this, [this] { m_tabs.openTab(TabMode::timeline); });
    connect(addSymbolAction(QStringLiteral("toolbar.toolbox"), QStringLiteral("shippingbox"),
                            "Ferramentas: JSON, timestamp, URL, hash"),
            &QAction::triggered, this, [this] { m_panels.setIsShowingToolbox(true); });
    connect(addSymbolAction(QStringLiteral("toolbar.clipboard"), QStringLiteral("doc.on.clipboard"),
                            "Histórico de clipboard e trechos"),
            &QAction::triggered, this, [this] { m_panels.setIsShowingClipboardPanel(true); });
    connect(addSymbolAction(QStringLiteral("toolbar.shelf"), QStringLiteral("tray.full"), "Prateleira de arquivos"),
            &QAction::triggered, this,
            [this] { m_panels.setIsShowingShelf(!m_panels.isShowingShelf()); });
    // Forwarded signal to signal; the action's checked argument is dropped on the way.
    connect(addSymbolAction(QStringLiteral("toolbar.screenshot"), QStringLiteral("camera.fill"), "Screenshot do App"),
            &QAction::triggered, this, &Toolbar::screenshotRequested);
    // In this window the settings open as the settings tab.
    connect(addSymbolAction(QStringLiteral("toolbar.settings"), QStringLiteral("gearshape"), "Configurações (⌘,)"),
            &QAction::triggered, this, [this] { m_settings.open(); });
}

void Toolbar::updateWorkspaceHelp()
{
    // With an active workspace named "api" the untranslated help is "Workspace: api"; with none it
    // is the plain "Workspaces". The name is read afresh each time, so a rename needs no argument
    // from the signal.
    const std::optional<OrvWorkspace> active = m_workspaces.activeWorkspace();
    const QString help = active ? localized("Workspace: ") + active->name : localized("Workspaces");
    // The buttons show icons only, so the tooltip carries the name for the pointer while the
    // action's text is kept in step with it.
    m_workspaceAction->setText(help);
    m_workspaceAction->setToolTip(help);
}

// Translation comes first and the shortcut conversion second, so it works on the text actually
// shown. The new action goes to the end of the toolbar, which makes the order of calls the order
// of buttons. The object name identifies the action whatever the language.
QAction *Toolbar::addSymbolAction(const QString &objectName, const QString &symbol, const char *helpKey)
{
    // The help texts name their shortcut as this keyboard types it.
    const QString help = KeyMapping::nativeShortcutText(localized(helpKey));
    QAction *action = addAction(symbolIcon(symbol), help);
    action->setObjectName(objectName);
    action->setToolTip(help);
    return action;
}

} // namespace orv

#include "moc_Toolbar.cpp"
