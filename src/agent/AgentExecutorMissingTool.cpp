// A shell step that failed for want of a program: apply the suggestion that needs no
// question, or ask the user on the tab (use the alternative, install, skip) and wait
// up to 90 seconds; nobody answering, or the tab's cancel, skips.
#include "agent/AgentRun.h"

#include "platform/Graphemes.h"
#include "terminal/CommandExecutor.h"
#include "terminal/SudoManager.h"
#include "terminal/TerminalSession.h"
#include "tools/ToolAvailabilityChecker.h"

#include <chrono>
#include <future>

namespace orv {

namespace {

const QString kMissingToolEcho = QStringLiteral("\r\n\x1b[2m\x1b[36m\u25B8 agent\x1b[0m \x1b[1m$\x1b[0m ");

} // namespace

// Runs line in place of the failed command and returns the new output, with failed as the base of
// the answer when the guard refuses. The output does not go back into handleMissingTool, so a
// replacement that lacks a program itself starts no second round of questions.
CommandOutput AgentRun::runReplacement(const QString &line, const CommandOutput &failed)
{
    // The replacement passes the same guard as any command of the plan.
    const CommandGuard::GuardResult guard = m_d.guard_.evaluate(line, m_tab.approvalMode);
    if (guard.isBlocked) {
        // The copy keeps the exit code of the failed command and adds the notice after its stderr.
        // The result therefore still counts as a failure, which makes the install branch stop
        // instead of running the command again.
        CommandOutput blocked = failed;
        blocked.stderrText += QStringLiteral("\nBLOQUEADO: ") + guard.blockReason.value_or(QStringLiteral("Segurança"));
        return blocked;
    }
    const QString shownLine = shown(line);
    if (m_session)
        m_session->echoText(kMissingToolEcho + shownLine + QStringLiteral("\r\n"));
    const std::optional<QString> password =
        CommandExecutor::needsSudo(line) && m_d.services.sudo ? m_d.services.sudo->savedPassword() : std::nullopt;
    CommandOutput output = m_d.services.runCommand(line, m_tab.currentDirectory, std::nullopt, password, {}, m_cancel);
    if (m_session)
        m_session->echoAgentOutput(output.truncatedOutput(), output.exitCode);
    return output;
}

CommandOutput AgentRun::handleMissingTool(const QString &line, const CommandOutput &failed)
{
    std::optional<MissingToolInfo> info = ToolAvailabilityChecker::detectMissingTool(failed);
    // With no missing program recognised, or a cancel already made, the original failure goes back
    // unchanged and nobody is asked.
    if (!info || m_cancel.isCancelled())
        return failed;
    info->failedCommand = shown(line);
    const std::optional<ToolInstallSuggestion> &suggestion = info->installSuggestion;
    if (info->canAutoApply && suggestion && suggestion->alternativeCommand) {
        status(QStringLiteral("Aplicando alternativa automaticamente: ") + shown(*suggestion->alternativeCommand));
        return runReplacement(*suggestion->alternativeCommand, failed);
    }

    auto resolver = std::make_shared<ToolInstallResolver>();
    // The continuation shares ownership of the promise, so an answer that arrives after this
    // method has returned still finds it alive. The continuation is set before the request is
    // posted, or a quick answer would have no receiver.
    auto answered = std::make_shared<std::promise<ToolInstallResponse>>();
    std::future<ToolInstallResponse> answer = answered->get_future();
    resolver->setContinuation([answered](ToolInstallResponse response) { answered->set_value(response); });
    status(QStringLiteral("Ferramenta não encontrada: ") + info->toolName);
    post([cb = m_cb.onToolMissing, request = ToolInstallRequest{*info, resolver}] {
        if (cb)
            cb(request);
        else
            request.resolver->resolve(ToolInstallResponse::skip);
    });
    const auto deadline = std::chrono::steady_clock::now() + m_d.services.toolInstallWait;
    // Waiting in slices of 50 ms lets a cancel be noticed soon. At the deadline the loop resolves
    // with skip, the next wait_for finds the future ready, and get() cannot block.
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // The resolver takes only the first answer, so a late click changes nothing.
        if (m_cancel.isCancelled() || std::chrono::steady_clock::now() >= deadline)
            resolver->resolve(ToolInstallResponse::skip);
    }
    const ToolInstallResponse response = answer.get();
    // Without a suggestion there is nothing to run, so whatever the user answered, the original
    // failure stands.
    if (m_cancel.isCancelled() || !suggestion)
        return failed;
    switch (response) {
    case ToolInstallResponse::useAlternative:
        if (!suggestion->alternativeCommand)
            return failed;
        status(QStringLiteral("Usando alternativa: ") + Graphemes::prefix(shown(*suggestion->alternativeCommand), 60));
        return runReplacement(*suggestion->alternativeCommand, failed);
    case ToolInstallResponse::installTool: {
        status(QStringLiteral("Instalando: ") + Graphemes::prefix(shown(suggestion->installCommand), 60));
        const CommandOutput installed = runReplacement(suggestion->installCommand, failed);
        // A failed install is returned as the step's output, so the user sees why the install went
        // wrong; the first command runs again after a successful one.
        if (!installed.succeeded() || m_cancel.isCancelled())
            return installed;
        status(QStringLiteral("Executando de novo: ") + Graphemes::prefix(shown(line), 60));
        return runReplacement(line, failed);
    }
    case ToolInstallResponse::skip: break;
    }
    return failed;
}

} // namespace orv
