#pragma once
// A child program in a pseudo-terminal: bytes in, bytes out, window size, exit.
// Lives on the thread that started it (the GUI thread); output is read there
// through a socket notifier and reported by outputReceived, exit once by exited.
#include "platform/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

class QProcessEnvironment;
class QSocketNotifier;
class QTimer;

namespace orv {

struct PtyLaunch {
    QString program;                        // absolute path; argv[0] is this path, so a shell is not a login shell
    QStringList arguments;                  // argv[1..]
    std::optional<QStringList> environment; // "NAME=value" entries; absent: defaultEnvironment()
    QSize grid{80, 24};                     // columns x rows
    QString workingDirectory;               // empty: the application's own
};

class PtySession final : public QObject {
    Q_OBJECT
public:
    ~PtySession() override;

    [[nodiscard]] static std::expected<std::unique_ptr<PtySession>, Error> start(const PtyLaunch &launch);

    // The environment a program gets when the caller gives none: TERM, COLORTERM and
    // LANG (en_US.UTF-8, or C.UTF-8 where that is not installed), then LOGNAME, USER,
    // DISPLAY, LC_TYPE, HOME, PATH, WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS,
    // XDG_RUNTIME_DIR and SSH_AUTH_SOCK copied from `app` (the application's own).
    static QStringList defaultEnvironment();
    static QStringList defaultEnvironment(const QProcessEnvironment &app);

    qint64 processId() const { return m_pid; }
    bool isRunning() const { return m_pid > 0 && !m_exitReported; }
    QSize gridSize() const { return m_grid; }

    // Sends SIGTERM to the child's process group and hangs up the terminal; a child
    // that outlives both is killed after a grace period. exited still follows once.
    void terminate();

    // While paused, nothing more is read: the program blocks once the pty's own
    // buffer is full, as it would with a slow terminal. Output read before the
    // program's exit is still reported in full.
    void setReadingPaused(bool paused);
    bool isReadingPaused() const { return m_readingPaused; }
    // The pseudo-terminal's master side, -1 once closed.
    int masterFd() const { return m_master; }
    // Input written but not yet taken by the terminal (it would have blocked). Any thread.
    bool hasPendingInput() const { return m_pendingInput.load(std::memory_order_acquire); }
    // For a second reader of the terminal on another thread: each read and the report
    // of its bytes then hold `lock`, so the two readers' chunks are reported in the
    // order they were read; while `standAside` is true this session reads nothing and
    // its notifier sleeps until resumeReading(). Both outlive the session.
    void shareReading(std::mutex *lock, const std::atomic<bool> *standAside);
    void resumeReading();

public Q_SLOTS:
    // Buffered when the terminal would block; dropped after exit.
    void write(QByteArrayView bytes);
    void resize(int columns, int rows);

Q_SIGNALS:
    void outputReceived(const QByteArray &bytes);
    // The exit code, or 128 + the signal number when a signal ended the child.
    void exited(int status);

private:
    PtySession(int masterFd, qint64 pid, int pidFd, QSize grid);
    void onReadable();
    void onWritable();
    void onChildMaybeExited();
    struct Drain {
        bool hungUp = false;
        bool full = false; // stopped at the per-activation limit; more may wait
        bool any = false;  // read something
        bool asideNow = false; // left the terminal to the other reader
    };
    // Stops early once reading is paused, unless the program has ended.
    Drain drainOutput(bool heedPause = true);
    void reportExit(int waitStatus);
    void closeMaster();
    void hangUp();
    void updateReadNotifier();

    int m_master = -1;
    qint64 m_pid = -1;
    int m_pidFd = -1;
    QSize m_grid;
    QByteArray m_pending;
    std::atomic<bool> m_pendingInput{false}; // !m_pending.isEmpty(), for other threads
    bool m_exitReported = false;
    bool m_terminating = false;
    bool m_readingPaused = false;
    bool m_hungUp = false;
    bool m_standingAside = false;
    std::unique_ptr<char[]> m_readBuffer;
    std::mutex *m_readLock = nullptr;
    const std::atomic<bool> *m_standAside = nullptr;
    // Declared last, destroyed first: no notifier fires on a closed descriptor.
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    std::unique_ptr<QTimer> m_exitPoll;
};

} // namespace orv
