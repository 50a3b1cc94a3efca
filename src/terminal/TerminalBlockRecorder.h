#pragma once
// Turns the output of one terminal session into command blocks.
//
// The recorder reads what the parser made of the pty's output (a TerminalTranscript:
// the printed text and the OSC 133 marks of our shell-integration scripts, in
// order), opens a block at a command-start mark, collects the output text (capped),
// and at the end mark resolves its carriage returns, redacts secrets and saves the
// tab's list through the archive. A mark counts only when it carries the session's
// nonce, which only the integration scripts know: any program can print OSC 133, and
// a forged block would offer its command for one-click re-run.
//
// Lives on the GUI thread; every member is called there. Publishes through
// blocksChanged() and blockFinished().
#include "terminal/TerminalBlock.h"
#include "terminal/TerminalTranscript.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class SessionSecretValues;
class TerminalBlockArchive;

// The clean-up that turns a command's printed text into plain text.
namespace TerminalOutputText {
// CR LF becomes LF; in every other line only the last non-empty piece between
// carriage returns is kept, as a progress line redrawn in place ends up.
QString resolvingCarriageReturns(const QString &text);
} // namespace TerminalOutputText

// What the recorder tells the outside-agent monitor. The monitor belongs to a higher
// layer, which hands the recorder its implementation.
class ExternalAgentTracking {
public:
    virtual ~ExternalAgentTracking() = default;
    virtual void commandStarted(const QUuid &blockId, const QString &command, const QUuid &tabId) = 0;
    // Whether an outside agent is followed for the block (the monitor's agent(forBlock:)).
    virtual bool isFollowing(const QUuid &blockId) const = 0;
    virtual void outputChanged(const QUuid &blockId, const QString &recentOutput) = 0;
    virtual void commandFinished(const QUuid &blockId, qint32 exitCode, const QString &output) = 0;
};

class TerminalBlockRecorder final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kOutputCap = 262144; // bytes of printed text kept per block
    static constexpr qsizetype kMaxBlocks = 500;
    static constexpr qsizetype kAgentOutputTail = 4096;

    // Restores the blocks saved for `tabId` when an archive is given (not owned; it
    // must outlive the recorder). `markNonce` is the session's nonce, the one given to
    // ShellIntegration::environment(); with an empty nonce no mark is ever accepted.
    // `secrets` (not owned) learns from every command line the shell reports and masks
    // what it learned in the blocks' lines and output; none: the redactor alone.
    TerminalBlockRecorder(const QUuid &tabId, TerminalBlockArchive *archive, QByteArray markNonce,
                          SessionSecretValues *secrets = nullptr, QObject *parent = nullptr);
    ~TerminalBlockRecorder() override;

    // What the next stretch of pty output printed, and its marks (as the parser
    // wrote them down; TerminalScreen::feedTranscribed).
    void ingest(const TerminalTranscript &output);

    // Oldest first, at most 500.
    const QList<TerminalBlock> &blocks() const;
    QUuid tabId() const;
    // True once a genuine mark has been read; the blocks panel picks its empty text by it.
    bool isShellIntegrationActive() const;
    std::optional<QString> lastKnownDirectory() const;
    // A shell command is running (a block is open and being filled).
    bool hasOpenBlock() const;

    // Keeps the last 500 blocks.
    void trimIfNeeded();

    // Closes the open block, if any, with the status given (none when the session
    // ends, the next command starts or a prompt arrives without an end mark).
    void finishCurrentBlock(std::optional<qint32> exitCode);

    // A command the agent ran in the background for this tab, already finished; it is
    // listed after any open shell block, which stays open.
    void recordAgentCommand(const QString &command, const QString &workingDirectory, const QDateTime &startedAt,
                            qint32 exitCode, const QString &output, const QUuid &agentRunId);

    void setExternalAgentMonitor(std::unique_ptr<ExternalAgentTracking> monitor);

Q_SIGNALS:
    // `blocks()` changed: a block was opened, closed, appended, trimmed or restored.
    void blocksChanged();
    void blockFinished(const orv::TerminalBlock &block);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
