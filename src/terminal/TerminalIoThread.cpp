#include "terminal/TerminalIoThread.h"

#include "terminal/TerminalScreen.h"

#include <cerrno>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace orv {

namespace {

// Read but not yet parsed: beyond this the pty thread stops reading until the
// parser catches up, so a slow parse never piles up output in memory.
constexpr qsizetype kParseBacklog = 1024 * 1024;
// A chunk this small is parsed on the pty thread when the parser has nothing to do.
constexpr qsizetype kParseHere = 1024;
// Output after which a quiet spell of kTrimQuiet hands freed memory back.
constexpr qsizetype kTrimAfter = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kTrimQuiet{500};

} // namespace

namespace {

// glibc raises its trim threshold each time a large block is freed; after a flood has
// passed megabyte buffers through the pty and parse threads, their arenas' free tops
// then stay resident for good. Fixed thresholds (the library's own defaults, doubled)
// keep that from happening, so memory goes back once the flood ends.
void fixAllocatorThresholds()
{
    static const bool done = [] {
        ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 256 * 1024);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

TerminalIoThread::TerminalIoThread(TerminalScreen *screen, QObject *parent)
    : QObject(parent), m_screen(screen), m_context(new QObject), m_parseContext(new QObject)
{
    fixAllocatorThresholds();
    m_handOverTimer.setSingleShot(true);
    m_handOverTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_handOverTimer, &QTimer::timeout, this, &TerminalIoThread::deliver);
    m_thread.setObjectName(QStringLiteral("terminal-io"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    m_parseThread.setObjectName(QStringLiteral("terminal-parse"));
    m_parseContext->moveToThread(&m_parseThread);
    m_parseThread.start();
}

TerminalIoThread::~TerminalIoThread()
{
    closeInput();
    // The pty's notifiers belong to its thread: it is destroyed there.
    if (m_pty)
        QMetaObject::invokeMethod(m_context, [this] { delete std::exchange(m_pty, nullptr); },
                                  Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
    m_parseThread.quit();
    m_parseThread.wait();
    delete m_parseContext;
}

std::expected<void, Error> TerminalIoThread::start(const PtyLaunch &launch)
{
    if (m_pty)
        return {};
    std::expected<void, Error> result;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            auto started = PtySession::start(launch);
            if (!started) {
                result = std::unexpected(started.error());
                return;
            }
            m_pty = started->release();
            m_pid = m_pty->processId();
            // Its own descriptor of the master side, so the pty's closing never leaves
            // a direct write a stale number.
            m_inputFd = ::fcntl(m_pty->masterFd(), F_DUPFD_CLOEXEC, 0);
            connect(m_pty, &PtySession::outputReceived, m_context,
                    [this](const QByteArray &bytes) { queueForParsing(bytes); });
            connect(m_pty, &PtySession::exited, m_context, [this](int status) { queueExit(status); });
        },
        Qt::BlockingQueuedConnection);
    return result;
}

void TerminalIoThread::queueForParsing(const QByteArray &bytes)
{
    bool parseHere = false;
    bool post = false;
    bool pause = false;
    {
        std::lock_guard lock(m_parseMutex);
        // With the parser idle nothing can overtake a small chunk (this thread alone
        // queues): an echo or a prompt is parsed here, without a second wake-up.
        parseHere = !m_parsePosted && bytes.size() <= kParseHere;
        if (!parseHere) {
            m_parsePending += bytes;
            post = !std::exchange(m_parsePosted, true);
            if (m_parsePending.size() >= kParseBacklog && !m_readPaused)
                pause = m_readPaused = true;
        }
    }
    if (parseHere) {
        handOver(m_screen->feedTranscribed(bytes));
        return;
    }
    if (pause)
        m_pty->setReadingPaused(true);
    if (post)
        QMetaObject::invokeMethod(m_parseContext, [this] { parseQueued(); }, Qt::QueuedConnection);
}

void TerminalIoThread::queueExit(int status)
{
    closeInput();
    bool post = false;
    {
        std::lock_guard lock(m_parseMutex);
        m_exitPending = status;
        post = !std::exchange(m_parsePosted, true);
    }
    if (post)
        QMetaObject::invokeMethod(m_parseContext, [this] { parseQueued(); }, Qt::QueuedConnection);
}

void TerminalIoThread::parseQueued()
{
    for (;;) {
        QByteArray bytes;
        std::optional<int> exit;
        bool resume = false;
        {
            std::lock_guard lock(m_parseMutex);
            bytes = std::exchange(m_parsePending, QByteArray());
            if (bytes.isEmpty()) {
                m_parsePosted = false;
                exit = std::exchange(m_exitPending, std::nullopt);
            }
            resume = std::exchange(m_readPaused, false);
        }
        if (resume)
            QMetaObject::invokeMethod(m_context, [this] {
                // The backlog may have filled again on the way here.
                bool paused = false;
                {
                    std::lock_guard lock(m_parseMutex);
                    paused = m_readPaused;
                }
                if (m_pty)
                    m_pty->setReadingPaused(paused);
            });
        if (bytes.isEmpty()) {
            if (m_parsedSinceTrim >= kTrimAfter)
                trimWhenQuiet();
            // On the owner's thread, queued behind the last output handed over.
            if (exit)
                QMetaObject::invokeMethod(this, [this, status = *exit] { Q_EMIT exited(status); }, Qt::QueuedConnection);
            return;
        }
        m_parsedSinceTrim += bytes.size();
        ++m_parseRound;
        handOver(m_screen->feedTranscribed(bytes));
    }
}

void TerminalIoThread::trimWhenQuiet()
{
    // After a flood the buffers it passed through are free, but the allocator keeps
    // their pages; once the output has stayed quiet for a moment they go back to the
    // system, so a terminal's size returns near where it was. Parse thread.
    QTimer::singleShot(kTrimQuiet, m_parseContext, [this, round = m_parseRound] {
        if (round != m_parseRound)
            return; // output came again: the next quiet spell trims
        m_parsedSinceTrim = 0;
        ::malloc_trim(0);
    });
}

void TerminalIoThread::handOver(TerminalTranscript &&output)
{
    {
        std::lock_guard lock(m_outMutex);
        m_outPending.append(std::move(output));
        if (std::exchange(m_outPosted, true))
            return;
    }
    // One wake-up of the owner's thread at a time, however many chunks a flood brings,
    // and while a flood lasts at most one per kHandOverSpacing: the chunks in between
    // join the one waiting. The first after a quiet spell goes at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_sinceHandOver.isValid() && m_sinceHandOver.elapsed() < kHandOverSpacing.count()) {
                m_handOverTimer.start(kHandOverSpacing - std::chrono::milliseconds(m_sinceHandOver.elapsed()));
                return;
            }
            deliver();
        },
        Qt::QueuedConnection);
}

void TerminalIoThread::deliver()
{
    TerminalTranscript out;
    {
        std::lock_guard lock(m_outMutex);
        out = std::exchange(m_outPending, TerminalTranscript());
        m_outPosted = false;
    }
    m_sinceHandOver.start();
    if (!out.isEmpty())
        Q_EMIT outputReceived(out);
}

void TerminalIoThread::write(const QByteArray &bytes)
{
    if (!m_pty || bytes.isEmpty())
        return;
    QByteArray rest = bytes;
    {
        std::lock_guard lock(m_writeMutex);
        // With nothing waiting before them, the bytes (a typed key) go to the program
        // from this thread at once: no wake-up of the pty thread on the way to the echo.
        if (m_writesQueued == 0 && m_inputFd >= 0 && !m_pty->hasPendingInput()) {
            qsizetype done = 0;
            while (done < rest.size()) {
                const ssize_t n = ::write(m_inputFd, rest.constData() + done, size_t(rest.size() - done));
                if (n > 0)
                    done += n;
                else if (!(n < 0 && errno == EINTR))
                    break;
            }
            if (done == rest.size())
                return;
            rest.remove(0, done);
        }
        ++m_writesQueued;
    }
    // What would block waits in the pty's buffer: queued behind any earlier call, and
    // ahead of the pty's destruction.
    QMetaObject::invokeMethod(m_context, [this, pty = m_pty, rest] {
        pty->write(rest);
        std::lock_guard lock(m_writeMutex);
        --m_writesQueued;
    });
}

void TerminalIoThread::closeInput()
{
    std::lock_guard lock(m_writeMutex);
    if (m_inputFd >= 0)
        ::close(std::exchange(m_inputFd, -1));
}

void TerminalIoThread::resize(int columns, int rows)
{
    if (!m_pty)
        return;
    QMetaObject::invokeMethod(m_context, [pty = m_pty, columns, rows] { pty->resize(columns, rows); });
}

void TerminalIoThread::terminate()
{
    if (!m_pty)
        return;
    QMetaObject::invokeMethod(m_context, [pty = m_pty] { pty->terminate(); }, Qt::BlockingQueuedConnection);
}

} // namespace orv
