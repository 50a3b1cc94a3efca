/*
 * Runs an MCP server as a child process and exchanges line-framed messages with it over its
 * standard input and output. start() launches the child and performs the handshake; sendRequest()
 * files each callback under an id in d->pending, and readOutput() and handleLine() match replies
 * to it. A request ends by reply, time-out, failed write or disconnection, and whichever comes
 * first removes its entry. Callbacks may re-enter, stop or delete the client, so state is detached
 * before they run and a QPointer is checked where members are used afterwards.
 */
#include "mcp/MCPClient.h"

#include "mcp/MCPLaunch.h"
#include "mcp/MCPWire.h"
#include "platform/AppPaths.h"
#include "platform/OrvLog.h"
#include "safety/SecretRedactor.h"

#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace orv {

namespace {

// Longest stderr text logged from one read.
constexpr qsizetype kStderrLogLimit = 4000;

// Ends a child that the client let go of: SIGTERM to its process group now (npx and
// shell wrappers start grandchildren), SIGKILL when it is still there after the grace
// time. The QProcess deletes itself once the child is reaped, so nothing waits.
void reap(QProcess *process, std::chrono::milliseconds grace)
{
    // Cuts the client's handlers off first, so nothing from this child reaches a client that may
    // be gone or already running another. It must precede the finished connection made below.
    process->disconnect();
    // As a child of the client, the QProcess would be destroyed with it, and its destructor kills
    // the process and blocks until it ends.
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // End of input gives a server that reads until then the chance to leave by itself.
    process->closeWriteChannel();
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // start() makes the child the leader of its own group, so its pid is also the group's id and
    // the negative value addresses the whole group.
    const qint64 pid = process->processId();
    if (pid <= 0) {
        process->kill();
        return;
    }
    ::kill(-pid_t(pid), SIGTERM);
    // The process is the timer's context: once it is reaped and deleted the timer lapses, so the
    // signal cannot go to a pid the system has since given to another.
    QTimer::singleShot(grace, process, [process, pid] {
        if (process->state() != QProcess::NotRunning)
            ::kill(-pid_t(pid), SIGKILL);
    });
}

} // namespace

MCPClient::Options MCPClient::Options::defaults()
{
    Options o;
    o.searchFolders = MCPLaunch::searchFolders(AppPaths::homeDirectory());
    o.applicationEnvironment = QProcessEnvironment::systemEnvironment();
    return o;
}

struct MCPClient::Private {
    // One request awaiting its reply. Whoever takes the entry out of the hash owns the callback
    // and calls it once.
    struct Pending {
        ReplyDone done;
        QTimer *timer = nullptr;
    };
    // Null while stopped. It stays set after the output has ended, until stop() lets go of the
    // child.
    QProcess *process = nullptr;
    MCPWire::LineFramer framer;
    // Not reset by a restart. With nothing else sent, the first start uses 1 for initialize and 2
    // for tools/list, and the first tool call gets 3.
    qint64 nextId = 1;
    QHash<qint64, Pending> pending;
    // Held only while a start is under way; finishStart() or stop() takes it.
    StartDone startDone;
    bool outputEnded = false;
};

MCPClient::MCPClient(MCPServerConfig config, Options options, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>()), m_config(std::move(config)), m_options(std::move(options))
{
    // A write to a child that has died must not end the application. Qt writes to the
    // pipe without SIGPIPE already; this keeps it so for any other write path.
    static const bool ignored = [] {
        // Only the default action is replaced; a handler installed by someone else stays.
        struct sigaction current{};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(ignored);
}

MCPClient::~MCPClient()
{
    // Pending callbacks receive the disconnected error here, while the members they may reach
    // still exist.
    stop();
}

void MCPClient::start(StartDone done)
{
    if (m_connected) {
        done({});
        return;
    }
    // This also refuses a restart after the child's output has ended: stop() has to come first.
    if (d->process) {
        done(std::unexpected(MCPError::launchFailed(m_config.name, QStringLiteral("já está iniciando"))));
        return;
    }
    // Resolved before any state changes, so a command that is not found leaves the client as it
    // was.
    const auto program = MCPLaunch::resolveCommand(m_config, m_options.searchFolders);
    if (!program) {
        done(std::unexpected(program.error()));
        return;
    }
    d->startDone = std::move(done);
    d->outputEnded = false;
    d->framer.clear();

    auto *process = new QProcess(this);
    d->process = process;
    process->setProgram(*program);
    process->setArguments(m_config.args);
    process->setProcessEnvironment(MCPLaunch::buildEnvironment(m_config.env, m_options.applicationEnvironment));
    // Its own process group, so that the stop reaches what the server starts itself.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(process, &QProcess::readyReadStandardOutput, this, &MCPClient::readOutput);
    connect(process, &QProcess::readyReadStandardError, this, &MCPClient::drainStderr);
    // Either of these two signals may come first; endOfOutput() does its work once.
    connect(process, &QProcess::readChannelFinished, this, &MCPClient::endOfOutput);
    connect(process, &QProcess::finished, this, &MCPClient::endOfOutput);
    // QProcess emits no finished signal for a program that failed to start, so the waiting
    // callback has to be answered from here.
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && d->process)
            finishStart(std::unexpected(MCPError::launchFailed(m_config.name, d->process->errorString())));
    });
    // Each handshake step is sent from the reply to the one before. An error at initialize ends
    // the start, while an error reply to tools/list still connects, with no tools.
    connect(process, &QProcess::started, this, [this] {
        sendRequest(QStringLiteral("initialize"), MCPWire::initializeParams(), [this](auto reply) {
            if (!reply)
                return finishStart(std::unexpected(std::move(reply).error()));
            if (reply->error)
                return finishStart(std::unexpected(MCPError::initFailed(m_config.name, reply->error->message)));
            if (!sendData(MCPWire::notificationLine(QStringLiteral("notifications/initialized"))))
                return finishStart(std::unexpected(MCPError::disconnected()));
            sendRequest(QStringLiteral("tools/list"), QJsonObject{}, [this](auto list) {
                if (!list)
                    return finishStart(std::unexpected(std::move(list).error()));
                if (list->error) {
                    qCCritical(OrvLog::ai, "MCP tools/list error for %s: %s", qUtf8Printable(m_config.name),
                               qUtf8Printable(list->error->message));
                    m_tools.clear();
                } else {
                    m_tools = MCPWire::toolsFromListResult(m_config.name, list->result);
                }
                qCInfo(OrvLog::ai, "MCP %s: discovered %ld tools", qUtf8Printable(m_config.name), long(m_tools.size()));
                m_connected = true;
                finishStart({});
            });
        });
    });
    process->start(QIODevice::ReadWrite);
}

void MCPClient::finishStart(std::expected<void, MCPError> outcome)
{
    // Taken out before stop(), which would otherwise answer it with a plain disconnection in place
    // of this outcome.
    StartDone done = std::exchange(d->startDone, nullptr);
    if (!outcome)
        stop();
    if (done)
        done(std::move(outcome));
}

void MCPClient::callTool(const QString &name, const QJsonObject &arguments, CallDone done)
{
    const QJsonObject params{{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}};
    sendRequest(QStringLiteral("tools/call"), params, [name, done = std::move(done)](auto reply) {
        if (!reply)
            return done(std::unexpected(std::move(reply).error()));
        if (reply->error)
            return done(std::unexpected(MCPError::toolCallFailed(name, reply->error->message)));
        MCPWire::CallText text = MCPWire::textFromCallResult(reply->result);
        // A tool that reports its own failure ("isError") did not do what was asked.
        if (text.isError)
            return done(std::unexpected(MCPError::toolCallFailed(
                name, text.text.isEmpty() ? QStringLiteral("a tool informou um erro") : text.text)));
        done(std::move(text.text));
    });
}

void MCPClient::sendRequest(const QString &method, const QJsonObject &params, ReplyDone done)
{
    const qint64 id = d->nextId++;
    // A dead child fails the request at once instead of at its time-out.
    if (!sendData(MCPWire::requestLine(id, method, params))) {
        // The callback runs before sendRequest() returns in this case, with no timer made and no
        // entry filed.
        done(std::unexpected(MCPError::disconnected()));
        return;
    }
    // Replies are read from the event loop, so filing the entry after the write is early enough.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] { failRequestWithTimeout(id); });
    timer->start(m_options.requestTimeout);
    d->pending.insert(id, Private::Pending{std::move(done), timer});
}

bool MCPClient::sendData(const QByteArray &line)
{
    if (!d->process || d->outputEnded || d->process->state() != QProcess::Running)
        return false;
    // Tells that QProcess accepted the whole line into its buffer, not that the server has read
    // it.
    return d->process->write(line) == line.size();
}

void MCPClient::readOutput()
{
    if (!d->process)
        return;
    const QByteArray chunk = d->process->readAllStandardOutput();
    if (chunk.isEmpty())
        return;
    QList<QByteArray> lines;
    if (d->framer.feed(chunk, lines) == MCPWire::LineFramer::Outcome::overflow) {
        qCCritical(OrvLog::ai, "MCP %s: buffer excedeu %ld bytes sem newline — encerrando.",
                   qUtf8Printable(m_config.name), long(MCPWire::kUnframedLimit));
        // Complete lines that came in the same chunk are dropped too, and every waiting request
        // fails as disconnected.
        stop();
        return;
    }
    // A reply's callback may stop or even delete this client.
    QPointer<MCPClient> self(this);
    // Compared after each line, because a callback may stop the client and start it again: the old
    // child's remaining lines must not be matched against the new one's requests.
    QProcess *process = d->process;
    for (const QByteArray &line : lines) {
        handleLine(line);
        if (!self || d->process != process)
            return;
    }
}

void MCPClient::handleLine(const QByteArray &line)
{
    const auto reply = MCPWire::parseReply(line);
    if (!reply)
        return;
    auto it = d->pending.find(reply->id);
    if (it == d->pending.end())
        return; // a late reply or an unknown id
    // Moved out and erased before the callback runs, since that may send a request, which changes
    // the hash, or call stop(), which would answer this entry a second time.
    Private::Pending pending = std::move(it.value());
    d->pending.erase(it);
    delete pending.timer;
    pending.done(*reply);
}

void MCPClient::drainStderr()
{
    if (!d->process)
        return;
    // Read even when the debug log is off, as QProcess would otherwise keep collecting the text in
    // memory.
    const QString text = QString::fromUtf8(d->process->readAllStandardError()).trimmed();
    if (text.isEmpty())
        return;
    const QString shown = SecretRedactor::redact(text.left(kStderrLogLimit)).text;
    qCDebug(OrvLog::ai, "MCP %s stderr: %s", qUtf8Printable(m_config.name), qUtf8Printable(shown));
}

void MCPClient::failRequestWithTimeout(qint64 id)
{
    auto it = d->pending.find(id);
    if (it == d->pending.end())
        return;
    Private::Pending pending = std::move(it.value());
    d->pending.erase(it);
    // Deleted later because this runs inside the timer's own timeout signal.
    pending.timer->deleteLater();
    pending.done(std::unexpected(MCPError::timeout()));
}

void MCPClient::failAllPending(const MCPError &error)
{
    // The hash is emptied first, so requests sent by the callbacks go into a fresh one and are not
    // failed by this loop.
    QHash<qint64, Private::Pending> pending = std::exchange(d->pending, {});
    // All timers go before the first callback: they are the client's children, and a callback that
    // deletes the client would leave these pointers dangling.
    for (auto &p : pending)
        delete p.timer;
    for (auto &p : pending)
        p.done(std::unexpected(error));
}

void MCPClient::endOfOutput()
{
    if (!d->process || d->outputEnded)
        return;
    readOutput(); // replies that came with the end
    // The callbacks run by that last read may have stopped the client or already ended its output.
    if (!d->process || d->outputEnded)
        return;
    // Set before the callbacks, so a request sent from one of them fails at once in sendData().
    d->outputEnded = true;
    const bool wasConnected = m_connected;
    m_connected = false;
    QPointer<MCPClient> self(this);
    failAllPending(MCPError::disconnected());
    // A start that was cut short is reported through its StartDone instead of this signal.
    if (self && wasConnected)
        Q_EMIT outputEnded();
}

void MCPClient::stop()
{
    // Detached first, so a nested stop() from a callback finds no process to end again.
    QProcess *process = std::exchange(d->process, nullptr);
    m_connected = false;
    m_tools.clear();
    d->framer.clear();
    if (process)
        reap(process, m_options.terminationGrace);
    QPointer<MCPClient> self(this);
    failAllPending(MCPError::disconnected());
    if (!self)
        return;
    // Still set when the child was let go before initialize was sent; otherwise that request's
    // failure has already answered it through finishStart().
    if (StartDone done = std::exchange(d->startDone, nullptr))
        done(std::unexpected(MCPError::disconnected()));
}

} // namespace orv

#include "moc_MCPClient.cpp"
