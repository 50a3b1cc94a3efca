#include "terminal/TerminalIoThread.h"

#include "platform/CodePages.h"
#include "terminal/TerminalScreen.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace orv {

namespace {

// Read but not yet parsed: beyond this the pty thread stops reading until the
// parser catches up, so a slow parse never piles up output in memory.
constexpr qsizetype kParseBacklog = 1024 * 1024;
// A chunk this small is parsed on the pty thread when the parser has nothing to do.
constexpr qsizetype kParseHere = 1024;
// On the owner's thread, an answer to a key (an echo, a full-screen program's
// redraw of a few lines) this small is parsed there; anything larger goes to the
// parse thread and the pty thread reads on.
constexpr qsizetype kEchoParseHere = 8 * 1024;
// A write from the owner's thread this small is a key, whose echo it waits for.
constexpr qsizetype kKeyWrite = 16;
// Output after which a quiet spell of kTrimQuiet hands freed memory back.
constexpr qsizetype kTrimAfter = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kTrimQuiet{500};
// The parse buffers keep their room between rounds up to this size (a full backlog
// and the chunk that filled it), and give it back once output has stayed quiet.
constexpr qsizetype kKeptParseBuffer = 2 * kParseBacklog;
// Parsed (and handed over) this much at a time: what one slice printed stays below
// the allocator's mapping threshold, so its memory is reused rather than mapped
// fresh and faulted in page by page.
constexpr qsizetype kParseSlice = 128 * 1024;
// After a round of output the parse thread waits this long for more before it
// sleeps: in a flood the next read comes within tens of microseconds.
constexpr qint64 kParseWaitNs = 200'000;

// A turn of the wait for more output: another thread ready on this processor (the
// kernel's worker that fills the pty, on a busy machine) goes first.
void pauseBriefly()
{
    ::sched_yield();
}

} // namespace

TerminalIoThread::TerminalIoThread(TerminalScreen *screen, QObject *parent)
    : QObject(parent), m_screen(screen), m_context(new QObject), m_parseContext(new QObject)
{
    m_handOverTimer.setSingleShot(true);
    m_handOverTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_handOverTimer, &QTimer::timeout, this, &TerminalIoThread::deliver);
    m_echoWatchEnd.setSingleShot(true);
    connect(&m_echoWatchEnd, &QTimer::timeout, this, &TerminalIoThread::echoWatchExpired);
    m_thread.setObjectName(QStringLiteral("terminal-io"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    m_parseThread.setObjectName(QStringLiteral("terminal-parse"));
    m_parseContext->moveToThread(&m_parseThread);
    m_parseThread.start();
}

TerminalIoThread::~TerminalIoThread()
{
    closeEcho();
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
            m_echoFd = ::fcntl(m_pty->masterFd(), F_DUPFD_CLOEXEC, 0);
            m_pty->shareReading(&m_readMutex, &m_ownerReads);
            connect(m_pty, &PtySession::outputReceived, m_context,
                    [this](const QByteArray &bytes) { queueForParsing(bytes, kParseHere); });
            connect(m_pty, &PtySession::exited, m_context, [this](int status) { queueExit(status); });
        },
        Qt::BlockingQueuedConnection);
    if (result && m_echoFd >= 0) {
        m_echoNotifier = std::make_unique<QSocketNotifier>(m_echoFd, QSocketNotifier::Read);
        m_echoNotifier->setEnabled(false);
        connect(m_echoNotifier.get(), &QSocketNotifier::activated, this, &TerminalIoThread::readEcho);
    }
    return result;
}

void TerminalIoThread::queueForParsing(const QByteArray &bytes, qsizetype parseHereUpTo)
{
    if (claimOrQueue(bytes, parseHereUpTo))
        parseHere(bytes);
}

bool TerminalIoThread::claimOrQueue(const QByteArray &bytes, qsizetype parseHereUpTo)
{
    bool post = false;
    bool pause = false;
    {
        std::lock_guard lock(m_parseMutex);
        // With the parser idle nothing can overtake a small chunk (the reader holds
        // m_readMutex, and a later chunk waits behind this parse): an echo or a
        // prompt is parsed by the thread that read it, without a wake-up of the
        // parse thread.
        if (!m_parsePosted && bytes.size() <= parseHereUpTo) {
            m_parsePosted = true;
            return true;
        }
        m_parsePending += bytes;
        m_queuedMore.store(true, std::memory_order_release);
        post = !std::exchange(m_parsePosted, true);
        if (m_parsePending.size() >= kParseBacklog && !m_readPaused)
            pause = m_readPaused = true;
    }
    if (pause) {
        if (QThread::currentThread() == &m_thread)
            m_pty->setReadingPaused(true);
        else
            QMetaObject::invokeMethod(m_context, [this] {
                std::lock_guard lock(m_parseMutex);
                if (m_pty)
                    m_pty->setReadingPaused(m_readPaused);
            });
    }
    if (post)
        QMetaObject::invokeMethod(m_parseContext, [this] { parseQueued(); }, Qt::QueuedConnection);
    return false;
}

void TerminalIoThread::parseHere(const QByteArray &bytes)
{
    const bool deliverNow = handOver(m_screen->feedTranscribed(bytes), QThread::currentThread() == thread());
    releaseParser();
    if (deliverNow)
        deliver();
}

void TerminalIoThread::releaseParser()
{
    bool post = false;
    {
        std::lock_guard lock(m_parseMutex);
        // What came while this thread parsed goes to the parse thread, in order.
        if (m_parsePending.isEmpty() && !m_exitPending)
            m_parsePosted = false;
        else
            post = true;
    }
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
        m_queuedMore.store(true, std::memory_order_release);
        post = !std::exchange(m_parsePosted, true);
    }
    if (post)
        QMetaObject::invokeMethod(m_parseContext, [this] { parseQueued(); }, Qt::QueuedConnection);
}

void TerminalIoThread::parseQueued()
{
    QElapsedTimer dry; // since the backlog last ran dry while output streamed in
    bool parsed = false;
    for (;;) {
        QByteArray &bytes = m_parsing;
        std::optional<int> exit;
        bool resume = false;
        bool wait = false;
        {
            std::lock_guard lock(m_parseMutex);
            // The two buffers trade places, each keeping its room: no allocation per
            // round while output streams in.
            bytes.truncate(0);
            std::swap(bytes, m_parsePending);
            m_queuedMore.store(false, std::memory_order_relaxed);
            if (bytes.isEmpty()) {
                if (parsed && !m_exitPending && (!dry.isValid() || dry.nsecsElapsed() < kParseWaitNs)) {
                    wait = true; // still marked busy: the readers queue and post nothing
                } else {
                    m_parsePosted = false;
                    exit = std::exchange(m_exitPending, std::nullopt);
                }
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
        if (wait) {
            // Waiting here for the next read spares the pty thread a wake-up of this
            // thread for every few reads: each a system call and, on a virtual
            // machine, an interrupt between processors, on the path from the program
            // to the screen. Given up after kParseWaitNs without output.
            if (!dry.isValid())
                dry.start();
            while (!m_queuedMore.load(std::memory_order_acquire) && dry.nsecsElapsed() < kParseWaitNs)
                pauseBriefly();
            continue;
        }
        dry.invalidate();
        if (bytes.isEmpty()) {
            if (m_parsedSinceTrim >= kTrimAfter || m_parsing.capacity() > kParseSlice)
                trimWhenQuiet();
            // On the owner's thread, after the last output: output that waits there for the
            // hand-over timer goes first, or the end would overtake it (a command's block
            // would open after the shell had ended, and never close).
            if (exit)
                QMetaObject::invokeMethod(
                    this,
                    [this, status = *exit] {
                        deliver();
                        closeEcho();
                        Q_EMIT exited(status);
                    },
                    Qt::QueuedConnection);
            return;
        }
        parsed = true;
        m_parsedSinceTrim += bytes.size();
        ++m_parseRound;
        const QByteArrayView all(bytes);
        for (qsizetype at = 0; at < all.size(); at += kParseSlice)
            handOver(m_screen->feedTranscribed(all.sliced(at, std::min(kParseSlice, all.size() - at))));
        if (bytes.capacity() > kKeptParseBuffer)
            bytes = QByteArray();
    }
}

void TerminalIoThread::trimWhenQuiet()
{
    // After a flood the buffers it passed through are free, but the allocator keeps
    // their pages; once the output has stayed quiet for a moment they go back to the
    // system, so a terminal's size returns near where it was. Parse thread.
    if (std::exchange(m_trimScheduled, true))
        return;
    QTimer::singleShot(kTrimQuiet, m_parseContext, [this, round = m_parseRound] {
        m_trimScheduled = false;
        // Output came again: wait for the next quiet spell. The output that ends a
        // flood (the prompt after it) went idle while this wait was pending, so no one
        // else asks again.
        if (round != m_parseRound) {
            trimWhenQuiet();
            return;
        }
        m_parsedSinceTrim = 0;
        m_parsing = QByteArray();
        {
            std::lock_guard lock(m_parseMutex);
            if (m_parsePending.isEmpty())
                m_parsePending = QByteArray();
        }
        CodePages::releaseWhenSettled(); // the freed buffers, and the flood's code paths
    });
}

bool TerminalIoThread::handOver(TerminalTranscript &&output, bool onOwnerThread)
{
    {
        std::lock_guard lock(m_outMutex);
        // Kept apart: joining them here made the parse thread copy and grow one
        // string again and again while the owner's thread was busy.
        if (!output.isEmpty())
            m_outPending.push_back(std::move(output));
        if (std::exchange(m_outPosted, true))
            return false;
    }
    // An echo parsed on the owner's thread after a quiet spell is handed over right
    // there, without a pass through the event loop (a wake-up of this thread by
    // itself and the loop's rounds for it, on every key).
    if (onOwnerThread && (!m_sinceHandOver.isValid() || m_sinceHandOver.elapsed() >= kHandOverSpacing.count()))
        return true;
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
    return false;
}

void TerminalIoThread::deliver()
{
    std::vector<TerminalTranscript> pieces;
    {
        std::lock_guard lock(m_outMutex);
        pieces.swap(m_outPending);
        m_outPosted = false;
    }
    m_sinceHandOver.start();
    if (pieces.empty())
        return;
    // Piece by piece: each stays small enough for the allocator to reuse its memory,
    // where one joined string of a flood's worth was mapped and faulted in afresh.
    for (const TerminalTranscript &piece : pieces)
        Q_EMIT outputReceived(piece);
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
            if (done == rest.size()) {
                if (rest.size() <= kKeyWrite && QThread::currentThread() == thread())
                    watchForEcho();
                return;
            }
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
    // No descriptor of ours may keep the terminal from hanging up.
    closeEcho();
    closeInput();
    QMetaObject::invokeMethod(m_context, [pty = m_pty] { pty->terminate(); }, Qt::BlockingQueuedConnection);
}

void TerminalIoThread::watchForEcho()
{
    if (!m_echoNotifier)
        return;
    // The pty thread sees this before its next read and leaves the terminal to this
    // thread until stopEchoWatch() wakes it again.
    m_ownerReads.store(true, std::memory_order_release);
    m_echoNotifier->setEnabled(true);
    // Armed once per watch: a key typed while it runs moves the end on without
    // taking the timer out of the event loop and putting it back on every key.
    m_sinceKey.start();
    if (!m_echoWatchEnd.isActive())
        m_echoWatchEnd.start(kEchoWatch);
}

void TerminalIoThread::echoWatchExpired()
{
    const std::chrono::milliseconds since(m_sinceKey.elapsed());
    if (since < kEchoWatch) {
        m_echoWatchEnd.start(kEchoWatch - since);
        return;
    }
    stopEchoWatch();
}

void TerminalIoThread::readEcho()
{
    QByteArray chunk(kEchoParseHere, Qt::Uninitialized);
    ssize_t n;
    bool parse = false;
    {
        std::lock_guard lock(m_readMutex);
        do {
            n = ::read(m_echoFd, chunk.data(), size_t(chunk.size()));
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            chunk.truncate(n);
            // A full buffer means more is coming: that is the pty thread's to read,
            // and this chunk the parse thread's.
            parse = claimOrQueue(chunk, n < kEchoParseHere ? kEchoParseHere : 0);
        }
    }
    if (parse) {
        // Parsed here, the screen reports its damage on this thread at once.
        parseHere(chunk);
        return;
    }
    // EAGAIN: the pty thread had it first. Anything else (a hang-up, a flood, a
    // busy parser) is the pty thread's to handle.
    if (!(n < 0 && errno == EAGAIN))
        stopEchoWatch();
}

void TerminalIoThread::stopEchoWatch()
{
    m_echoWatchEnd.stop();
    if (m_echoNotifier)
        m_echoNotifier->setEnabled(false);
    if (!m_ownerReads.exchange(false))
        return;
    QMetaObject::invokeMethod(m_context, [this] {
        if (m_pty)
            m_pty->resumeReading();
    });
}

void TerminalIoThread::closeEcho()
{
    stopEchoWatch();
    m_echoNotifier.reset();
    if (m_echoFd >= 0)
        ::close(std::exchange(m_echoFd, -1));
}

} // namespace orv

#include "moc_TerminalIoThread.cpp"
