#include "terminal/TerminalIoThread.h"

#include "terminal/TerminalScreen.h"

namespace orv {

TerminalIoThread::TerminalIoThread(TerminalScreen *screen, QObject *parent)
    : QObject(parent), m_screen(screen), m_context(new QObject)
{
    m_thread.setObjectName(QStringLiteral("terminal-io"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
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
            TerminalScreen *screen = m_screen;
            // Parsed here, on the pty thread; the owner hears of it afterwards.
            connect(m_pty, &PtySession::outputReceived, m_context, [this, screen](const QByteArray &bytes) {
                screen->feed(bytes);
                Q_EMIT outputReceived(bytes);
            });
            connect(m_pty, &PtySession::exited, this, &TerminalIoThread::exited);
        },
        Qt::BlockingQueuedConnection);
    return result;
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
