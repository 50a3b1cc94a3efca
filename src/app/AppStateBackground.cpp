// Commands that run in a shell of their own: in a new terminal tab, or in the
// background without a tab until they are opened in one or killed. A background
// process's shell is registered under the process's id, and the tab it is opened in
// gets that same id, so the tab's view finds the running shell.
#include "app/AppState.h"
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
    const TerminalTab tab = makeNewTab(title.value_or(QStringLiteral("Terminal %1").arg(m_tabs.size() + 1)),
                                       directory, TabMode::terminal);
    // The shell starts when the tab's view is first shown, then enters the folder and
    // types the command.
    m_sessionManager->session(tab.id, directory)->setPendingCommand(command);
    appendAndSelect(tab);
    Q_EMIT dismissWelcomeOverlayRequested();
    recordRecentDirectory(directory);
    m_sessionLogger.logTerminalCommand(command);
    notifyTabStateChanged();
}

void AppState::runInBackground(const QString &directory, const QString &command,
                               const std::optional<QString> &title)
{
    const QUuid id = QUuid::createUuid();
    const auto session = m_sessionManager->session(id, directory);
    session->setPendingCommand(command);
    session->startIfNeeded(); // no view shows it, so start it here
    m_backgroundProcesses.append(BackgroundProcess{id, title.value_or(command), directory, command, now()});
    Q_EMIT backgroundProcessesChanged();
    recordRecentDirectory(directory);
    m_sessionLogger.logTerminalCommand(command);
    notifyTabStateChanged();
}

void AppState::openBackgroundProcess(const QUuid &id)
{
    const auto found = std::find_if(m_backgroundProcesses.cbegin(), m_backgroundProcesses.cend(),
                                    [&](const BackgroundProcess &p) { return p.id == id; });
    if (found == m_backgroundProcesses.cend())
        return;
    const BackgroundProcess process = *found;
    if (indexOfTab(id) < 0) {
        TerminalTab tab = makeNewTab(process.title, process.directory, TabMode::terminal);
        tab.id = process.id;
        m_tabs.append(tab);
        Q_EMIT tabsChanged();
    }
    removeBackgroundProcesses(id);
    setActiveTabIdValue(id);
    Q_EMIT dismissWelcomeOverlayRequested();
    notifyTabStateChanged();
}

void AppState::killBackgroundProcess(const QUuid &id)
{
    if (indexOfTab(id) >= 0) {
        closeTab(id, true); // opened in a tab: closing ends the shell and the entry
        return;
    }
    m_sessionManager->destroySession(id);
    removeBackgroundProcesses(id);
    notifyTabStateChanged();
}

void AppState::killAllBackgroundProcesses()
{
    const QList<BackgroundProcess> snapshot = m_backgroundProcesses;
    for (const BackgroundProcess &process : snapshot)
        killBackgroundProcess(process.id);
}

void AppState::removeBackgroundProcesses(const QUuid &id)
{
    if (m_backgroundProcesses.removeIf([&](const BackgroundProcess &p) { return p.id == id; }) > 0)
        Q_EMIT backgroundProcessesChanged();
}

} // namespace orv
