#include "terminal/PtySession.h"

#include "platform/OrvLog.h"

#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace orv {

namespace {

using namespace std::chrono_literals;

constexpr qsizetype kReadChunk = 64 * 1024;
// One notifier activation reads at most this much, so a flood of output still
// lets the event loop paint and take keys between batches.
constexpr qsizetype kMaxReadPerActivation = 1024 * 1024;
constexpr qint64 kReadSpellMs = 4;
// Replies and pastes wait here while the child does not read its input; a program
// that floods us with queries (each answered) must not grow this without end.
constexpr qsizetype kMaxPendingInput = 16 * 1024 * 1024;
constexpr auto kKillGrace = 3s;

termios saneTermios()
{
    termios t{};
    t.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | BRKINT | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CREAD | CS8 | HUPCL;
    t.c_lflag = ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK | ECHOKE | ECHOCTL;
    t.c_cc[VINTR] = 0x03;   // ^C
    t.c_cc[VQUIT] = 0x1c;   // ^\.
    t.c_cc[VERASE] = 0x7f;  // DEL, what the Backspace key sends
    t.c_cc[VKILL] = 0x15;   // ^U
    t.c_cc[VEOF] = 0x04;    // ^D
    t.c_cc[VSTART] = 0x11;  // ^Q
    t.c_cc[VSTOP] = 0x13;   // ^S
    t.c_cc[VSUSP] = 0x1a;   // ^Z
    t.c_cc[VREPRINT] = 0x12; // ^R
    t.c_cc[VWERASE] = 0x17; // ^W
    t.c_cc[VLNEXT] = 0x16;  // ^V
    t.c_cc[VDISCARD] = 0x0f; // ^O
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

winsize windowSize(QSize grid)
{
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(qBound(1, grid.width(), 0xffff));
    ws.ws_row = static_cast<unsigned short>(qBound(1, grid.height(), 0xffff));
    return ws;
}

int exitCodeOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return 255;
}

bool localeInstalled(const char *name)
{
    locale_t loc = newlocale(LC_ALL_MASK, name, locale_t(nullptr));
    if (!loc)
        return false;
    freelocale(loc);
    return true;
}

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    return -1;
}

// Both ends of a new pseudo-terminal, close-on-exec from the moment they exist: a
// child that another thread starts meanwhile must not inherit them, or the terminal
// would never hang up while that child lives. (openpty/forkpty open them without the
// flag, and setting it afterwards leaves that window open.)
struct PtyPair {
    int master = -1;
    int slave = -1;
};

std::expected<PtyPair, int> openPtyPair(const termios &term, const winsize &ws)
{
    PtyPair pair;
    pair.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pair.master < 0)
        return std::unexpected(errno);
    const auto fail = [&pair] {
        const int err = errno;
        if (pair.slave >= 0)
            ::close(pair.slave);
        ::close(pair.master);
        return std::unexpected(err);
    };
    if (::grantpt(pair.master) != 0 || ::unlockpt(pair.master) != 0)
        return fail();
#ifdef TIOCGPTPEER
    // Opens the peer without a path lookup (Linux 4.13 and later).
    pair.slave = ::ioctl(pair.master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
#endif
    if (pair.slave < 0) {
        char name[128];
        if (::ptsname_r(pair.master, name, sizeof name) != 0)
            return fail();
        pair.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (pair.slave < 0)
            return fail();
    }
    if (::tcsetattr(pair.slave, TCSANOW, &term) != 0 || ::ioctl(pair.slave, TIOCSWINSZ, &ws) != 0)
        return fail();
    return pair;
}

// A child that we no longer watch (its session is gone) is still reaped, and
// killed when it ignores the hang-up, so no zombie or stray shell is left behind.
void reapInBackground(pid_t pid)
{
    std::thread([pid] {
        const auto deadline = std::chrono::steady_clock::now() + kKillGrace;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR))
                return;
            std::this_thread::sleep_for(20ms);
        }
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

QStringList PtySession::defaultEnvironment()
{
    return defaultEnvironment(QProcessEnvironment::systemEnvironment());
}

QStringList PtySession::defaultEnvironment(const QProcessEnvironment &app)
{
    static const QString language =
        localeInstalled("en_US.UTF-8") ? QStringLiteral("en_US.UTF-8") : QStringLiteral("C.UTF-8");
    QStringList env{QStringLiteral("TERM=xterm-256color"), QStringLiteral("COLORTERM=truecolor"),
                    u"LANG=" + language};
    // What a terminal passes everywhere, then what a Linux desktop session needs in a
    // shell: the search path, Wayland, D-Bus, the runtime folder and ssh-agent.
    static const char *const copied[] = {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME",
                                         "PATH", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                         "XDG_RUNTIME_DIR", "SSH_AUTH_SOCK"};
    for (const char *name : copied) {
        const QString key = QString::fromLatin1(name);
        if (app.contains(key))
            env.append(key + u'=' + app.value(key));
    }
    return env;
}

namespace {

struct ChildLaunch {
    int slave = -1;
    int errorPipe = -1;
    const char *workDir = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
};

// The child, on a stack of its own in the parent's memory until it execs: only system
// calls on what the parent prepared. A session leader of its own with the terminal as
// its controlling tty and as its standard streams (dup2 clears close-on-exec on 0, 1
// and 2 only), then clean signal dispositions and no stray fds.
int runChild(void *data)
{
    const auto &launch = *static_cast<const ChildLaunch *>(data);
    if (::setsid() < 0 || ::ioctl(launch.slave, TIOCSCTTY, 0) != 0 || ::dup2(launch.slave, STDIN_FILENO) < 0
        || ::dup2(launch.slave, STDOUT_FILENO) < 0 || ::dup2(launch.slave, STDERR_FILENO) < 0) {
        const int err = errno;
        [[maybe_unused]] const ssize_t n = ::write(launch.errorPipe, &err, sizeof err);
        ::_exit(127);
    }
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (launch.workDir[0] != 0 && ::chdir(launch.workDir) != 0) {
        // Stay in the inherited folder; the shell still starts.
    }
    ::execve(launch.argv[0], launch.argv, launch.envp);
    const int err = errno;
    [[maybe_unused]] const ssize_t n = ::write(launch.errorPipe, &err, sizeof err);
    ::_exit(127);
}

// Enough for the calls above; the child runs nothing else before it execs.
constexpr size_t kChildStackBytes = 64 * 1024;

} // namespace

std::expected<std::unique_ptr<PtySession>, Error> PtySession::start(const PtyLaunch &launch)
{
    const auto failed = [&](int err) {
        return std::unexpected(Error::of(
            QStringLiteral("Não foi possível iniciar %1: %2").arg(launch.program, QString::fromLocal8Bit(std::strerror(err))),
            QStringLiteral("start of %1 failed: %2").arg(launch.program, QString::fromLocal8Bit(std::strerror(err))), err));
    };
    if (launch.program.isEmpty())
        return failed(ENOENT);

    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls are allowed in the child of a threaded process.
    std::vector<QByteArray> argStore;
    argStore.push_back(launch.program.toLocal8Bit());
    for (const QString &a : launch.arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (const QString &e : launch.environment.value_or(defaultEnvironment()))
        envStore.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const QByteArray workDir = launch.workingDirectory.toLocal8Bit();

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return failed(errno);

    const auto pair = openPtyPair(saneTermios(), windowSize(launch.grid));
    if (!pair) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return failed(pair.error());
    }
    const int master = pair->master;
    // The child shares this memory until it execs (no copy of the page tables, which
    // took tens of milliseconds in a process of this size). Every signal stays blocked
    // until it has reset their handlers: none of ours may run in it.
    std::vector<char> childStack(kChildStackBytes);
    const ChildLaunch child{pair->slave, errorPipe[1], workDir.constData(), argv.data(), envp.data()};
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::clone(runChild, childStack.data() + childStack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD,
                              const_cast<ChildLaunch *>(&child));
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        ::close(pair->slave);
        ::close(master);
        return failed(cloneError);
    }

    ::close(errorPipe[1]);
    // Only the child holds the terminal's other end, so it hangs up when the child's
    // session is gone.
    ::close(pair->slave);
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(errorPipe[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (n == sizeof childErr) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(master);
        return failed(childErr);
    }

    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<PtySession>(new PtySession(master, pid, openPidFd(pid), launch.grid));
}

PtySession::PtySession(int masterFd, qint64 pid, int pidFd, QSize grid)
    : m_master(masterFd), m_pid(pid), m_pidFd(pidFd), m_grid(grid)
{
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PtySession::onReadable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PtySession::onWritable);
    if (m_pidFd >= 0) {
        m_exitNotifier = std::make_unique<QSocketNotifier>(m_pidFd, QSocketNotifier::Read);
        connect(m_exitNotifier.get(), &QSocketNotifier::activated, this, &PtySession::onChildMaybeExited);
    } else {
        // Kernels without pidfd: look for the exit now and then.
        m_exitPoll = std::make_unique<QTimer>();
        connect(m_exitPoll.get(), &QTimer::timeout, this, &PtySession::onChildMaybeExited);
        m_exitPoll->start(200);
    }
}

PtySession::~PtySession()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_exitNotifier.reset();
    m_exitPoll.reset();
    if (!m_exitReported && m_pid > 0) {
        hangUp();
        reapInBackground(pid_t(m_pid));
    }
    closeMaster();
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

void PtySession::closeMaster()
{
    if (m_master < 0)
        return;
    m_readNotifier.reset();
    m_writeNotifier.reset();
    ::close(m_master);
    m_master = -1;
    m_pending.clear();
    m_pendingInput = false;
}

PtySession::Drain PtySession::drainOutput(bool heedPause)
{
    Drain result;
    if (m_master < 0)
        return result;
    // Each read is handed on at once: the pty holds only a few KiB, so the program
    // writes the next chunk while this one is parsed, instead of waiting for a
    // whole batch of reads to be parsed after the last one.
    const QPointer<PtySession> alive(this);
    qsizetype used = 0;
    while (used < kMaxReadPerActivation && !(m_readingPaused && heedPause)) {
        if (heedPause && m_standAside && m_standAside->load(std::memory_order_acquire)) {
            m_standingAside = true;
            updateReadNotifier();
            result.asideNow = true;
            break;
        }
        if (!m_readBuffer)
            m_readBuffer = std::make_unique_for_overwrite<char[]>(size_t(kReadChunk));
        std::unique_lock<std::mutex> lock;
        if (m_readLock)
            lock = std::unique_lock(*m_readLock);
        // Into a buffer kept from read to read: the pty hands over a few KiB at a
        // time, and a fresh 64 KiB block per read cost more than the copy below.
        const ssize_t n = ::read(m_master, m_readBuffer.get(), size_t(kReadChunk));
        if (n > 0) {
            used += n;
            result.any = true;
            Q_EMIT outputReceived(QByteArray(m_readBuffer.get(), n));
            if (lock.owns_lock())
                lock.unlock();
            if (!alive || m_master < 0)
                return result;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EIO: every slave descriptor is closed (the child and its children are gone
        // or detached); 0 is the same on some systems.
        if (n == 0 || (n < 0 && errno != EAGAIN))
            result.hungUp = true;
        break;
    }
    result.full = used >= kMaxReadPerActivation;
    return result;
}

void PtySession::setReadingPaused(bool paused)
{
    m_readingPaused = paused;
    updateReadNotifier();
}

void PtySession::shareReading(std::mutex *lock, const std::atomic<bool> *standAside)
{
    m_readLock = lock;
    m_standAside = standAside;
}

void PtySession::resumeReading()
{
    if (!std::exchange(m_standingAside, false))
        return;
    updateReadNotifier();
}

void PtySession::updateReadNotifier()
{
    if (m_readNotifier && !m_hungUp)
        m_readNotifier->setEnabled(!m_readingPaused && !m_standingAside);
}

void PtySession::onReadable()
{
    // While a flood lasts, the program has usually written more by the time the last
    // chunk is handled: read again at once instead of a round through the event loop,
    // for a few milliseconds, so writes and resizes queued here still go out soon.
    const QPointer<PtySession> alive(this);
    QElapsedTimer spell;
    spell.start();
    Drain drained;
    do {
        drained = drainOutput();
        if (!alive)
            return;
    } while (drained.any && !drained.hungUp && !drained.asideNow && !m_readingPaused && m_master >= 0
             && spell.elapsed() < kReadSpellMs);
    if (drained.hungUp && m_readNotifier) {
        m_hungUp = true;
        m_readNotifier->setEnabled(false);
        onChildMaybeExited();
    }
}

void PtySession::onWritable()
{
    while (!m_pending.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        m_pending.clear();
    }
    m_pendingInput = !m_pending.isEmpty();
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void PtySession::write(QByteArrayView bytes)
{
    if (m_master < 0 || m_exitReported || bytes.isEmpty())
        return;
    if (!m_pending.isEmpty()) {
        if (m_pending.size() + bytes.size() > kMaxPendingInput) {
            qCWarning(OrvLog::terminal, "Terminal input dropped: the program is not reading (%lld bytes waiting)",
                      static_cast<long long>(m_pending.size()));
            return;
        }
        m_pending.append(bytes.data(), bytes.size());
        return;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            m_pending.append(bytes.data() + done, bytes.size() - done);
            m_pendingInput = true;
            m_writeNotifier->setEnabled(true);
        }
        return;
    }
}

void PtySession::resize(int columns, int rows)
{
    if (columns < 1 || rows < 1 || QSize(columns, rows) == m_grid)
        return;
    m_grid = QSize(columns, rows);
    if (m_master < 0)
        return;
    const winsize ws = windowSize(m_grid);
    // The kernel sends SIGWINCH to the foreground process group.
    ::ioctl(m_master, TIOCSWINSZ, &ws);
}

void PtySession::hangUp()
{
    // A job in the foreground (vim, a build) has a process group of its own, and
    // the hang-up below only signals the session leader, after which the job no
    // longer has a terminal to be told through; so it gets its SIGHUP first.
    if (m_master >= 0) {
        const pid_t foreground = ::tcgetpgrp(m_master);
        if (foreground > 0 && foreground != pid_t(m_pid))
            ::kill(-foreground, SIGHUP);
    }
    // The shell leads its own session and process group; closing the master hangs
    // up the terminal, which ends an interactive shell that ignores SIGTERM.
    ::kill(-pid_t(m_pid), SIGTERM);
    closeMaster();
}

void PtySession::terminate()
{
    if (m_exitReported || m_pid <= 0 || m_terminating)
        return;
    m_terminating = true;
    hangUp();
    QTimer::singleShot(kKillGrace, this, [this] {
        if (!m_exitReported && m_pid > 0) {
            qCWarning(OrvLog::terminal, "Terminal child %lld ignored SIGTERM and hang-up; killing it",
                      static_cast<long long>(m_pid));
            ::kill(-pid_t(m_pid), SIGKILL);
            ::kill(pid_t(m_pid), SIGKILL);
        }
    });
}

void PtySession::onChildMaybeExited()
{
    if (m_exitReported || m_pid <= 0)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return; // hung up but not yet exited; the pidfd (or the poll) tells us when
    if (r < 0)
        status = 0; // reaped elsewhere: the status is lost
    // Output written just before the exit is still in the terminal's buffer.
    while (drainOutput(false).full) {
    }
    reportExit(status);
}

void PtySession::reportExit(int waitStatus)
{
    if (m_exitReported)
        return;
    m_exitReported = true;
    m_exitNotifier.reset();
    m_exitPoll.reset();
    closeMaster();
    Q_EMIT exited(exitCodeOf(waitStatus));
}

} // namespace orv

#include "moc_PtySession.cpp"
