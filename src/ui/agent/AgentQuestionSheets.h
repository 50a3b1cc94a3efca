#pragma once
// Shows the active tab's open question of its agent run as a window-modal sheet over
// `host`: the sudo password sheet or the missing-tool card. The answer goes to the
// tab's session through the orchestration; a sheet closed any other way refuses (no
// password) or skips. A question answered elsewhere (the tab's cancel, the run's own
// time-out) closes its sheet without a second answer. GUI thread.
#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace orv {

class AgentSessions;
class SudoManager;
class SudoPromptView;

class AgentQuestionSheets : public QObject {
    Q_OBJECT
public:
    // `sudo`: the manager whose saved password the sheet offers to forget.
    AgentQuestionSheets(AgentSessions &agents, SudoManager &sudo, QWidget &host);

    // Opens or closes the sheets to match the active tab's question.
    void sync();
    QDialog *sudoSheet() const;
    QDialog *toolSheet() const;

private:
    void closeSudoSheet();
    void closeToolSheet();

    AgentSessions &m_agents;
    QWidget &m_host;
    SudoManager &m_sudoManager;
    QPointer<SudoPromptView> m_sudo;
    QPointer<QDialog> m_tool;
    // The questions the open sheets answer, so that a new question gets a new sheet.
    const void *m_sudoQuestion = nullptr;
    const void *m_toolQuestion = nullptr;
};

} // namespace orv
