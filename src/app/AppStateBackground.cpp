// Commands that run in a shell of their own: in a new terminal tab, or in the
// background without a tab until they are opened in one or killed. A background
// process's shell is registered under the process's id, and the tab it is opened in
// gets that same id, so the tab's view finds the running shell.
#include "app/AppState.h"
#include "app/BackgroundProcessState.h"
#include "app/TabListState.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"
#include "utils/SessionLogger.h"

namespace orv {

void AppState::createTabAndRun(const QString &directory, const QString &command,
                               const std::optional<QString> &title, bool background)
{
    if (background) {
        runInBackground(directory, command, title);
        return;
    }
    const TerminalTab tab =
        makeNewTab(title.value_or(QStringLiteral("Terminal %1").arg(m_tabList->tabs().size() + 1)), directory,
                   TabMode::terminal);
    // The shell starts when the tab's view is first shown, then enters the folder and
    // types the command.
    m_sessionManager->session(tab.id, directory)->setPendingCommand(command);
    appendAndSelect(tab);
    Q_EMIT dismissWelcomeOverlayRequested();
    recordRecentDirectory(directory);
    m_sessionLogger.logTerminalCommand(command);
    notifyTabsChanged();
}

void AppState::runInBackground(const QString &directory, const QString &command,
                               const std::optional<QString> &title)
{
    const QUuid id = QUuid::createUuid();
    const auto session = m_sessionManager->session(id, directory);
    session->setPendingCommand(command);
    session->startIfNeeded(); // no view shows it, so start it here
    m_background->add(BackgroundProcess{id, title.value_or(command), directory, command, now()});
    recordRecentDirectory(directory);
    m_sessionLogger.logTerminalCommand(command);
    notifyTabsChanged();
}

void AppState::openBackgroundProcess(const QUuid &id)
{
    const std::optional<BackgroundProcess> process = m_background->process(id);
    if (!process)
        return;
    if (!m_tabList->contains(id)) {
        TerminalTab tab = makeNewTab(process->title, process->directory, TabMode::terminal);
        tab.id = process->id;
        m_tabList->append(tab);
    }
    m_background->remove(id);
    m_tabList->select(id);
    Q_EMIT dismissWelcomeOverlayRequested();
    notifyTabsChanged();
}

void AppState::killBackgroundProcess(const QUuid &id)
{
    if (m_tabList->contains(id)) {
        closeTab(id, true); // opened in a tab: closing ends the shell and the entry
        return;
    }
    m_sessionManager->destroySession(id);
    m_background->remove(id);
    notifyTabsChanged();
}

void AppState::killAllBackgroundProcesses()
{
    const QList<BackgroundProcess> snapshot = m_background->processes();
    for (const BackgroundProcess &process : snapshot)
        killBackgroundProcess(process.id);
}

} // namespace orv
