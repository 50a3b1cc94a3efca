#include "ui/agent/AgentQuestionSheets.h"

#include "app/AgentSessions.h"
#include "ui/agent/ToolInstallPromptView.h"
#include "ui/terminal/SudoPromptView.h"

#include <QDialog>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace orv {

AgentQuestionSheets::AgentQuestionSheets(AgentSessions &agents, SudoManager &sudo, QWidget &host)
    : QObject(&host), m_agents(agents), m_host(host), m_sudoManager(sudo)
{
    // Queued: the question opens inside the session's own signal, and a sheet's answer
    // must not re-enter the session that is still emitting.
    connect(&agents, &AgentSessions::activeQuestionChanged, this, &AgentQuestionSheets::sync, Qt::QueuedConnection);
    connect(&agents, &AgentSessions::activeSessionChanged, this, &AgentQuestionSheets::sync, Qt::QueuedConnection);
}

QDialog *AgentQuestionSheets::sudoSheet() const
{
    return m_sudo;
}

QDialog *AgentQuestionSheets::toolSheet() const
{
    return m_tool;
}

void AgentQuestionSheets::sync()
{
    const auto session = m_agents.activeSession();
    const auto &sudo = session ? session->state().pendingSudoRequest : std::nullopt;
    const auto &tool = session ? session->state().pendingToolInstall : std::nullopt;

    const void *sudoQuestion = sudo ? sudo->continuation.identity() : nullptr;
    if (m_sudo && sudoQuestion != m_sudoQuestion)
        closeSudoSheet();
    if (sudo && !m_sudo && m_host.isVisible()) {
        m_sudoQuestion = sudoQuestion;
        AgentSessions *agents = &m_agents;
        // The answer goes to whatever the active tab has pending; a refusal after the
        // question was taken away finds nothing and changes nothing.
        auto *sheet = new SudoPromptView(
            m_sudoManager, [agents](const SudoPasswordResponse &response) { agents->respondToSudo(response); }, &m_host);
        sheet->setObjectName(QStringLiteral("sudoSheet"));
        sheet->setWindowTitle(QStringLiteral("Senha sudo necessária"));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_sudo = sheet;
        sheet->open();
    }

    const void *toolQuestion = tool ? static_cast<const void *>(tool->resolver.get()) : nullptr;
    if (m_tool && toolQuestion != m_toolQuestion)
        closeToolSheet();
    if (tool && !m_tool && m_host.isVisible()) {
        m_toolQuestion = toolQuestion;
        auto *sheet = new QDialog(&m_host);
        sheet->setObjectName(QStringLiteral("toolInstallSheet"));
        sheet->setWindowTitle(QStringLiteral("Ferramenta não encontrada"));
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(12, 12, 12, 12);
        AgentSessions *agents = &m_agents;
        auto *card = new ToolInstallPromptView(
            tool->missingTool,
            [agents, sheet](ToolInstallResponse response) {
                agents->respondToToolInstall(response);
                sheet->accept();
            },
            sheet);
        layout->addWidget(card);
        // Closed without a button (Escape, the window's close): the same as "Pular".
        connect(sheet, &QDialog::rejected, card, [card] { card->answer(ToolInstallResponse::skip); });
        m_tool = sheet;
        sheet->open();
    }
}

void AgentQuestionSheets::closeSudoSheet()
{
    // Answered elsewhere: closing must not send a refusal on top.
    SudoPromptView *sheet = m_sudo;
    m_sudo.clear();
    m_sudoQuestion = nullptr;
    sheet->closeWithoutAnswer();
}

void AgentQuestionSheets::closeToolSheet()
{
    QDialog *sheet = m_tool;
    m_tool.clear();
    m_toolQuestion = nullptr;
    if (auto *card = sheet->findChild<ToolInstallPromptView *>())
        card->markAnswered();
    sheet->done(QDialog::Accepted);
}

} // namespace orv

#include "moc_AgentQuestionSheets.cpp"
