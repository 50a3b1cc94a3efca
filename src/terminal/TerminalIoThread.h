#pragma once
// A program in a pseudo-terminal, read on a thread of its own: each chunk of
// output is parsed into the TerminalScreen on that thread, and only then handed
// to the owner's thread (outputReceived), so a flood of output never holds up
// the GUI thread. Keys, resizes and the end of the program are passed to the
// pty thread in order. The screen must outlive this object.
#include "platform/Error.h"
#include "terminal/PtySession.h"

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <expected>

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
    // On the owner's thread, after the screen has taken the bytes.
    void outputReceived(const QByteArray &bytes);
    void exited(int status);

private:
    TerminalScreen *m_screen;
    QThread m_thread;
    QObject *m_context;        // lives on m_thread; runs the calls made there
    PtySession *m_pty = nullptr; // lives on m_thread
    qint64 m_pid = -1;
};

} // namespace orv
