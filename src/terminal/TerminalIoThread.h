#pragma once
// A program in a pseudo-terminal, read on a thread of its own and parsed into
// the TerminalScreen on a second one, and only then handed to the owner's
// thread (outputReceived), so a flood of output never holds up the GUI thread.
// The pty holds only a few KiB: reading on while the last chunk is parsed keeps
// the program writing. Keys, resizes and the end of the program are passed to
// the pty thread in order; the end reaches the owner after the last output.
// A typed key's echo is read and parsed on the owner's thread instead: for a
// moment after a small write from there, that thread watches the pty itself and
// the pty thread stands aside, so the echo reaches the screen with no thread hop.
// The screen must outlive this object.
#include "platform/Error.h"
#include "terminal/PtySession.h"
#include "terminal/TerminalTranscript.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace orv {

class TerminalScreen;

class TerminalIoThread final : public QObject {
    Q_OBJECT
public:
    explicit TerminalIoThread(TerminalScreen *screen, QObject *parent = nullptr);
    // Ends the program as PtySession's destructor does, then the thread.
    ~TerminalIoThread() override;

    [[nodiscard]] std::expected<void, Error> start(const PtyLaunch &launch);
    bool isStarted() const { return m_pty != nullptr; }
    qint64 processId() const { return m_pid; }

public Q_SLOTS:
    void write(const QByteArray &bytes);
    void resize(int columns, int rows);
    // SIGTERM to the program's process group; exited still follows once.
    void terminate();

Q_SIGNALS:
    // On the owner's thread, after the screen has taken the bytes: what they printed
    // and the shell marks they carried. While the owner's thread is busy, later
    // chunks wait with the one on its way and come right after it (in order).
    void outputReceived(const orv::TerminalTranscript &output);
    void exited(int status);

private:
    // Whichever thread read the bytes, holding m_readMutex: parsed at once when
    // small and the parser is idle, else queued for the parse thread.
    void queueForParsing(const QByteArray &bytes, qsizetype parseHereUpTo);
    // Under m_readMutex: true when the caller is to parse the bytes itself (then
    // parseHere()), else they were queued.
    bool claimOrQueue(const QByteArray &bytes, qsizetype parseHereUpTo);
    void parseHere(const QByteArray &bytes);
    void queueExit(int status);                    // pty thread
    void parseQueued();                            // parse thread
    void releaseParser();                          // after a parse outside the parse thread
    void trimWhenQuiet();                          // parse thread
    // Whichever thread parsed; true when the caller, on the owner's thread, is to
    // deliver() itself (once it has released the parser).
    bool handOver(TerminalTranscript &&output, bool onOwnerThread = false);
    void deliver();                                // owner's thread
    void closeInput();
    void watchForEcho();                           // owner's thread
    void readEcho();                               // owner's thread
    void echoWatchExpired();                       // owner's thread
    void stopEchoWatch();                          // owner's thread
    void closeEcho();                              // owner's thread

    static constexpr std::chrono::milliseconds kHandOverSpacing{8};
    // How long after a typed key the owner's thread reads the pty itself.
    static constexpr std::chrono::milliseconds kEchoWatch{100};

    TerminalScreen *m_screen;
    std::mutex m_parseMutex;
    QByteArray m_parsePending; // read, not yet parsed
    std::optional<int> m_exitPending;
    bool m_parsePosted = false; // the parser is busy: a parse is queued or running somewhere
    bool m_readPaused = false; // the backlog is full; the pty thread reads no more
    std::atomic<bool> m_queuedMore{false}; // output or the exit queued since the parse thread last looked
    QByteArray m_parsing;         // parse thread: the bytes being parsed
    qint64 m_parsedSinceTrim = 0; // parse thread
    quint64 m_parseRound = 0;     // parse thread
    bool m_trimScheduled = false; // parse thread
    std::mutex m_outMutex;
    std::vector<TerminalTranscript> m_outPending; // parsed, not yet handed to the owner's thread
    bool m_outPosted = false;   // a delivery is on its way (queued or waiting for the timer)
    QElapsedTimer m_sinceHandOver; // owner's thread
    QTimer m_handOverTimer;
    QThread m_thread;
    QObject *m_context;        // lives on m_thread; runs the calls made there
    QThread m_parseThread;
    QObject *m_parseContext;   // lives on m_parseThread
    PtySession *m_pty = nullptr; // lives on m_thread
    std::mutex m_writeMutex;
    int m_inputFd = -1;          // a duplicate of the pty's master side, for direct writes
    int m_writesQueued = 0;      // writes handed to the pty thread and not yet done there
    qint64 m_pid = -1;
    // A read and the queueing of what it read hold this, on either reading thread.
    std::mutex m_readMutex;
    std::atomic<bool> m_ownerReads{false}; // the owner's thread watches for an echo
    int m_echoFd = -1;                     // the owner's own descriptor of the master side
    std::unique_ptr<QSocketNotifier> m_echoNotifier;
    QTimer m_echoWatchEnd;
    QElapsedTimer m_sinceKey; // owner's thread: the last key whose echo is watched for
};

} // namespace orv
