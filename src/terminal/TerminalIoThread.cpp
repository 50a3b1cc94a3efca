#include "terminal/TerminalIoThread.h"

#include "terminal/TerminalScreen.h"

namespace orv {

namespace {

// Read but not yet parsed: beyond this the pty thread stops reading until the
// parser catches up, so a slow parse never piles up output in memory.
constexpr qsizetype kParseBacklog = 1024 * 1024;
// A chunk this small is parsed on the pty thread when the parser has nothing to do.
constexpr qsizetype kParseHere = 1024;

} // namespace

TerminalIoThread::TerminalIoThread(TerminalScreen *screen, QObject *parent)
    : QObject(parent), m_screen(screen), m_context(new QObject), m_parseContext(new QObject)
{
    m_thread.setObjectName(QStringLiteral("terminal-io"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    m_parseThread.setObjectName(QStringLiteral("terminal-parse"));
    m_parseContext->moveToThread(&m_parseThread);
    m_parseThread.start();
}

TerminalIoThread::~TerminalIoThread()
{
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
            // On the owner's thread, queued behind the last output handed over.
            if (exit)
                QMetaObject::invokeMethod(this, [this, status = *exit] { Q_EMIT exited(status); }, Qt::QueuedConnection);
            return;
        }
        handOver(m_screen->feedTranscribed(bytes));
    }
}

void TerminalIoThread::handOver(TerminalTranscript &&output)
{
    {
        std::lock_guard lock(m_outMutex);
        m_outPending.append(std::move(output));
        if (std::exchange(m_outPosted, true))
            return;
    }
    // One wake-up of the owner's thread at a time, however many chunks a flood brings.
    QMetaObject::invokeMethod(
        this,
        [this] {
            TerminalTranscript out;
            {
                std::lock_guard lock(m_outMutex);
                out = std::exchange(m_outPending, TerminalTranscript());
                m_outPosted = false;
            }
            if (!out.isEmpty())
                Q_EMIT outputReceived(out);
        },
        Qt::QueuedConnection);
}

void TerminalIoThread::write(const QByteArray &bytes)
{
    if (!m_pty || bytes.isEmpty())
        return;
    // Queued behind any earlier call, and ahead of the pty's destruction.
    QMetaObject::invokeMethod(m_context, [pty = m_pty, bytes] { pty->write(bytes); });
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
