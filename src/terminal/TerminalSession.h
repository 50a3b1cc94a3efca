#pragma once
// One interactive shell of a terminal tab or mosaic pane: the user's shell in a
// pseudo-terminal, the screen that shows it, the block recorder that turns its
// shell-integration marks into command blocks, and its interactive control state.
// The only place that joins the pseudo-terminal, the recorder and the screen.
// The pty is read and its output parsed into the screen on a thread of the
// session's own (TerminalIoThread); the recorder then gets what each chunk
// printed and the marks it carried, in order, on the GUI thread.
//
// Lives on the GUI thread. sendCommand() and echoText() (and echoAgentOutput())
// may be called from any thread; they move to the GUI thread and do nothing when
// the session is gone by then. Registered sessions are shared: the registry, the
// views and the agent hold them while they use them.
#include "terminal/InteractiveControlState.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalScreen.h"
#include "platform/Optional.h"
#include "terminal/TerminalSettings.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class ConfigStore;
class PathProbe;
class SessionSecretValues;
class TerminalBlockArchive;
class TerminalIoThread;
class TimerSource;

// The text echoed into a terminal for the agent may carry colours and nothing
// else: every other escape sequence (above all queries, whose answers the
// terminal would type into the shell) and every control character but CR, LF
// and tab is removed. A string sequence (OSC, DCS, ...) not ended before its
// line ends is removed up to the line end, not to the end of the text.
QString echoSafeText(const QString &text);

// "cd <folder> && clear" with the folder quoted so that the given shell takes it
// literally, control characters included; nothing when that shell has no safe
// way to quote it (a control character for sh or dash, "!" for csh or tcsh).
std::optional<QString> changeDirectoryLine(const QString &shellPath, const QString &folder);

class TerminalSession final : public QObject {
    Q_OBJECT
public:
    // What sessions are made with; the application passes the shared ones.
    struct Services {
        TerminalBlockArchive *archive = nullptr; // none: blocks are neither restored nor saved
        ConfigStore *config = nullptr;           // none: the default font size, not followed
        QString shellPath;                       // empty: $SHELL, else /bin/zsh, else /bin/bash
        QString integrationDirectory;        // empty: the shell starts without the integration
        Optional<PathProbe *> probe = {};    // none: the start folder is checked on the global pool
        Optional<TimerSource *> timers = {}; // the delays before the start lines; none: the system's
        // The values given to secret-named variables in this run: learned from the lines
        // sent to the shell and masked in its blocks and in the text read for the model;
        // none: the redactor's patterns alone.
        Optional<SessionSecretValues *> secrets = {};
        // The watcher of outside coding agents given to each session's block recorder,
        // made with the session's id; none: no watching.
        Optional<std::function<std::unique_ptr<ExternalAgentTracking>(const QUuid &sessionId)>> externalAgents = {};
    };

    enum class ShellState { NotStarted, Running, Ended, FailedToStart };

    // The grid of an 800 by 500 point view at the default 13-point monospaced font
    // (about 8 by 16.5 points a cell): a session shown nowhere still starts at once.
    static constexpr QSize kDetachedGrid{100, 30};
    static constexpr std::chrono::milliseconds kStartTypingDelay{300};
    static constexpr std::chrono::milliseconds kCommandAfterCdDelay{150};
    static constexpr double kDefaultFontSize = Settings::kDefaultTerminalFontSize;

    TerminalSession(const QUuid &id, const std::optional<QString> &initialDirectory,
                    const std::optional<QString> &pendingCommand, const Services &services, QObject *parent = nullptr);
    ~TerminalSession() override;

    QUuid id() const { return m_id; }
    TerminalScreen *screen() const { return m_screen.get(); }
    TerminalBlockRecorder *blockRecorder() const { return m_recorder.get(); }
    InteractiveControlState *interactiveControl() const { return m_control.get(); }
    bool hasStarted() const { return m_hasStarted; }
    ShellState shellState() const { return m_state; }
    std::optional<int> shellExitStatus() const { return m_exitStatus; }
    std::optional<QString> initialDirectory() const { return m_initialDirectory; }
    std::optional<QString> pendingCommand() const { return m_pendingCommand; }
    // Set before the first start; typed once the shell runs.
    void setPendingCommand(const std::optional<QString> &command) { m_pendingCommand = command; }
    double fontSize() const { return m_fontSize; }
    QString shellPath() const;
    qint64 processId() const;

    // Starts the shell once, at the current grid (deferred while the grid is empty);
    // 0.3 s later, and once the path probe has said whether the initial folder is a
    // folder, types the cd to it and then the pending command.
    void startIfNeeded();
    // Types the line and a line feed into the shell; dropped (and logged) before start.
    void sendCommand(const QString &line);
    // Shows text on the display only; the shell never sees it. An echo that finds the
    // cursor inside a line (the shell's prompt) starts on a line of its own.
    void echoText(const QString &text);
    // The output of an agent's command and its exit line; 143 (the run was stopped)
    // says so.
    void echoAgentOutput(const QString &output, qint32 exitCode);
    // Draws again, below the echoes, the prompt line the first echo moved away from.
    void restorePromptAfterEcho();
    // The screen's text for the model (TerminalScreen::terminalText: whole logical lines,
    // at most maxLines from the bottom), redacted once its wrapped rows are joined.
    QString getTerminalText(int maxLines) const;
    void terminate();

public Q_SLOTS:
    // Keys, pastes and mouse reports from a view.
    void sendInput(const QByteArray &bytes);
    // The grid of the view that shows the session.
    void resize(int columns, int rows);

Q_SIGNALS:
    void shellStateChanged(orv::TerminalSession::ShellState state);
    // The shell exited on its own (not through terminate()); the status as the shell gave it.
    void shellEnded(int exitStatus);
    void fontSizeChanged(double points);

private:
    void onShellExited(int status);
    void typeStartLines(bool folderUsed);
    TimerSource &timers() const;
    void setState(ShellState state);
    void write(const QByteArray &bytes);

    QUuid m_id;
    std::optional<QString> m_initialDirectory;
    std::optional<QString> m_pendingCommand;
    Services m_services;
    bool m_hasStarted = false;
    ShellState m_state = ShellState::NotStarted;
    std::optional<int> m_exitStatus;
    double m_fontSize = kDefaultFontSize;
    QSize m_grid = kDetachedGrid;
    QString m_shellPath;
    QByteArray m_markNonce;

    // Destroyed bottom-up: the pseudo-terminal (and its thread) goes first, so no
    // output reaches a recorder or screen that is being torn down.
    std::unique_ptr<InteractiveControlState> m_control;
    std::unique_ptr<TerminalBlockRecorder> m_recorder;
    std::unique_ptr<TerminalScreen> m_screen;
    // The shell's prompt line as it stood when an echo moved below it.
    std::optional<QString> m_promptBeforeEcho;
    std::unique_ptr<TerminalIoThread> m_pty;
};

} // namespace orv
