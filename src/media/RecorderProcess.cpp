/*
 * Runs one ffmpeg child from launch to exit and reports its output, its beginning and its end as
 * signals. Standard error serves two purposes: the prompt in it marks the beginning, and its tail
 * supplies the error text. finish() starts a timer that moves from a polite request to SIGINT to
 * SIGKILL, and the child's exit stops that timer.
 */
#include "media/RecorderProcess.h"

#include "media/AudioExtractor.h"
#include "platform/ChildEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace orv {

namespace {
// Waits in sequence: SIGINT comes 5 s after finish(), and the group is killed 10 s after that, 15
// s in total.
constexpr int kInterruptAfterMs = 5000;
constexpr int kKillAfterMs = 10000;
constexpr qsizetype kErrorTailBytes = 4096;
} // namespace

std::optional<QString> RecorderProcess::ffmpeg()
{
    return AudioExtractor::findFFmpeg();
}

RecorderProcess::RecorderProcess(QObject *parent) : QObject(parent)
{
    m_escalate = new QTimer(this);
    m_escalate->setSingleShot(true);
    // The first timeout sends SIGINT to ffmpeg alone and rearms the timer; the second, or a
    // missing pid, goes straight to kill().
    connect(m_escalate, &QTimer::timeout, this, [this] {
        if (!isRunning())
            return;
        const qint64 pid = m_process->processId();
        if (m_escalation == 0 && pid > 0) {
            ++m_escalation;
            ::kill(pid_t(pid), SIGINT);
            m_escalate->start(kKillAfterMs);
        } else {
            kill();
        }
    });
}

RecorderProcess::~RecorderProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            const qint64 pid = m_process->processId();
            // A negative pid addresses the whole process group. The check for a positive pid
            // matters because kill(0) would signal the application's own group.
            if (pid > 0)
                ::kill(-pid_t(pid), SIGKILL);
            m_process->kill();
            // Waits up to 2 s for the child to be reaped before the QProcess is destroyed.
            m_process->waitForFinished(2000);
        }
    }
}

std::expected<void, QString> RecorderProcess::start(const QStringList &arguments, Input input, bool readOutput)
{
    const std::optional<QString> program = ffmpeg();
    if (!program)
        return std::unexpected(QStringLiteral("ffmpeg não encontrado"));
    m_input = input;
    m_process = std::make_unique<QProcess>();
    // The screen and the sound server, and nothing else of the application's.
    QProcessEnvironment env = ChildEnvironment::minimal(ChildEnvironment::displayNames() + ChildEnvironment::soundNames());
    // Keeps system messages in one language, whatever the user's locale.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    m_process->setProcessEnvironment(env);
    m_process->setProgram(*program);
    // The info level is needed because ffmpeg prints its "Press [q]" prompt there; a quieter level
    // would leave captureBegan unsent. With -y it does not stop to ask about an existing file.
    m_process->setArguments(QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                        QStringLiteral("-loglevel"), QStringLiteral("info"),
                                        QStringLiteral("-y")}
                            + arguments);
    if (!readOutput)
        m_process->setStandardOutputFile(QProcess::nullDevice());
    // Its own process group, so that a kill reaches whatever ffmpeg started.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this,
            [this] { Q_EMIT outputReceived(m_process->readAllStandardOutput()); });
    connect(m_process.get(), &QProcess::readyReadStandardError, this, &RecorderProcess::readError);
    connect(m_process.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        m_escalate->stop();
        // Reads what is left of standard error before finished() goes out, so listeners that ask
        // for lastErrorLine get the final message.
        readError();
        m_succeeded = status == QProcess::NormalExit && code == 0;
        Q_EMIT finished();
    });
    m_process->start();
    // Blocks the caller for up to 5 s. On failure the signals are cut first, so only the returned
    // reason reports it.
    if (!m_process->waitForStarted(5000)) {
        const QString reason = m_process->errorString();
        m_process->disconnect(this);
        m_process.reset();
        return std::unexpected(reason);
    }
    return {};
}

void RecorderProcess::write(const QByteArray &bytes)
{
    if (isRunning())
        m_process->write(bytes);
}

void RecorderProcess::finish()
{
    if (!isRunning())
        return;
    if (m_input == Input::quitKey)
        m_process->write("q");
    // In data mode this end of input is itself the request to finish.
    m_process->closeWriteChannel();
    m_escalate->start(kInterruptAfterMs);
}

void RecorderProcess::kill()
{
    if (!isRunning())
        return;
    const qint64 pid = m_process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    m_process->kill();
}

bool RecorderProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString RecorderProcess::lastErrorLine() const
{
    const QList<QByteArray> lines = m_errorTail.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        // The prompt is skipped since it explains no failure.
        if (!line.isEmpty() && !line.startsWith("Press [q]"))
            return QString::fromUtf8(line);
    }
    return {};
}

void RecorderProcess::readError()
{
    if (!m_process)
        return;
    const QByteArray chunk = m_process->readAllStandardError();
    if (chunk.isEmpty())
        return;
    m_errorTail += chunk;
    // The search runs over the collected tail, before it is cut, so a prompt split between two
    // reads is still found. m_began keeps the signal to one.
    if (!m_began && m_errorTail.contains("Press [q] to stop")) {
        m_began = true;
        Q_EMIT captureBegan();
    }
    if (m_errorTail.size() > kErrorTailBytes)
        m_errorTail = m_errorTail.right(kErrorTailBytes);
}

} // namespace orv

#include "moc_RecorderProcess.cpp"
