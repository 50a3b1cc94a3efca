/*
 * Runs the shell behind one terminal tab. Nothing starts until resize() has recorded a usable
 * grid; startIfNeeded() then launches the shell through an I/O thread object that shares the
 * screen, and types the opening cd and the pending command once both a delay and a folder check
 * are done. Input for the program goes through write() to the pty, while echoes are fed to the
 * screen alone and never reach the shell. The started flag stays set after a failed start or a
 * natural exit, so another shell needs terminate() first.
 */
#include "terminal/TerminalSession.h"

#include "config/ConfigStore.h"
#include "platform/AppPaths.h"
#include "platform/CodePages.h"
#include "platform/OrvLog.h"
#include "platform/PathProbe.h"
#include "platform/SystemFacts.h"
#include "platform/TimerSource.h"
#include "platform/Uuid.h"
#include "safety/SessionSecretValues.h"
#include "terminal/PtySession.h"
#include "terminal/TerminalIoThread.h"
#include "terminal/ShellIntegration.h"
#include "terminal/TerminalBlockArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <QThread>
#include <QThreadPool>

namespace orv {

namespace {

bool isControl(char16_t c)
{
    // C1 (0x80 to 0x9F) counts too, since U+009B alone can open a CSI; 0xA0, the no-break space,
    // is ordinary text.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

QString octal(quint8 byte)
{
    // Always three digits, so a digit that follows in the text is not read as part of the escape:
    // '!' gives \041, and "!7" gives \0417.
    return u'\\' + QString::number(byte, 8).rightJustified(3, u'0');
}

QString hex(quint8 byte, QChar prefix)
{
    return u'\\' + QString(prefix) + QString::number(byte, 16).rightJustified(2, u'0');
}

// A single quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
// added and the string reopened: it's becomes 'it'\''s'.
QString singleQuoted(const QString &text)
{
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        if (c == u'\'')
            out += QStringLiteral("'\\''");
        else
            out += c;
    }
    return out + u'\'';
}

// bash, zsh and ksh read $'...' with octal escapes: the folder's bytes arrive as
// they are and no control character reaches the line editor as a keystroke.
QString ansiCQuoted(const QString &text)
{
    QString out = QStringLiteral("$'");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u'\'') {
            out += u'\\';
            out += c;
        } else if (c == u'!') {
            out += octal('!'); // never a history expansion
        } else if (isControl(c.unicode())) {
            // Escapes are per UTF-8 byte, not per character: U+0085 becomes \302\205.
            for (const char b : QString(c).toUtf8())
                out += octal(quint8(b));
        } else {
            out += c;
        }
    }
    return out + u'\'';
}

// fish: inside single quotes only \' and \\ are special; a control character is
// written outside the quotes as a byte escape.
QString fishQuoted(const QString &text)
{
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        if (c == u'\\' || c == u'\'') {
            out += u'\\';
            out += c;
        } else if (isControl(c.unicode())) {
            // A newline between a and b comes out as 'a'\x0a'b'. Bytes from 0x80 up use \X, which
            // stands for a raw byte of a UTF-8 sequence.
            out += u'\'';
            for (const char b : QString(c).toUtf8())
                out += hex(quint8(b), quint8(b) < 0x80 ? u'x' : u'X');
            out += u'\'';
        } else {
            out += c;
        }
    }
    return out + u'\'';
}

QString resolveShell(const QString &configured)
{
    return configured.isEmpty() ? SystemFacts::userShell() : configured;
}

} // namespace

// Reduces text to what may be drawn in the middle of a live screen: printable characters, CR, LF,
// tab and colour sequences. Everything else that could move the cursor, switch modes or make the
// terminal answer is dropped. Each pass of the loop moves i forward, so it ends on any input.
QString echoSafeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c != 0x1B) {
            if (!isControl(c) || c == u'\r' || c == u'\n' || c == u'\t')
                out += text[i];
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const char16_t kind = text[i + 1].unicode();
        if (kind == u'[') {
            // CSI: parameters, intermediates, one final byte. Only SGR ("m") with
            // plain parameters is kept.
            qsizetype j = i + 2;
            while (j < n && text[j].unicode() >= 0x20 && text[j].unicode() <= 0x3F)
                ++j;
            while (j < n && text[j].unicode() >= 0x20 && text[j].unicode() <= 0x2F)
                ++j;
            // A CSI cut off by the end of the text is dropped with all that follows its ESC.
            if (j >= n)
                break;
            const QStringView params = QStringView(text).mid(i + 2, j - i - 2);
            // For ESC[1;31m the parameters are "1;31" and pass. ESC[m has none and passes as well,
            // as a plain reset. A private form such as ESC[>4m ends in "m" too but is no colour,
            // so its ">" rules it out.
            const bool sgr = text[j] == u'm' && std::all_of(params.begin(), params.end(), [](QChar p) {
                return p.isDigit() || p == u';' || p == u':';
            });
            if (sgr)
                out += QStringView(text).mid(i, j - i + 1);
            i = j + 1;
        } else if (kind == u']' || kind == u'P' || kind == u'_' || kind == u'^' || kind == u'X') {
            // A string sequence: dropped through its BEL or ST. One never ended
            // ends with its line: the rest of the output and the exit line stay.
            qsizetype j = i + 2;
            while (j < n && text[j] != u'\a' && text[j] != u'\r' && text[j] != u'\n'
                   && !(text[j] == u'\x1b' && j + 1 < n && text[j + 1] == u'\\'))
                ++j;
            if (j >= n || text[j] == u'\r' || text[j] == u'\n')
                i = j;
            else
                i = text[j] == u'\a' ? j + 1 : j + 2;
        } else {
            // Two-character escapes (and charset designations with their final byte).
            qsizetype j = i + 1;
            while (j < n && text[j].unicode() >= 0x20 && text[j].unicode() <= 0x2F)
                ++j;
            // ESC 7 skips two units; ESC ( B skips three, because "(" is an intermediate. With no
            // final byte i passes n, which ends the loop.
            i = j + 1;
        }
    }
    return out;
}

// Builds the line without its newline, quoted for the shell's file name, or returns nullopt when
// that shell has no form used here for the name. In bash, /tmp/it's gives cd '/tmp/it'\''s' &&
// clear.
std::optional<QString> changeDirectoryLine(const QString &shellPath, const QString &folder)
{
    const QString name = QFileInfo(shellPath).fileName();
    const bool hasControl = std::any_of(folder.begin(), folder.end(), [](QChar c) { return isControl(c.unicode()); });
    QString quoted;
    if (name == u"bash" || name == u"zsh" || name == u"ksh" || name == u"mksh" || name == u"ksh93") {
        // The $'...' form is used only where plain quotes fall short: for control characters and
        // for "!".
        quoted = hasControl || folder.contains(u'!') ? ansiCQuoted(folder) : singleQuoted(folder);
    } else if (name == u"fish") {
        quoted = fishQuoted(folder);
    } else if (hasControl) {
        return std::nullopt;
    } else if ((name == u"csh" || name == u"tcsh") && folder.contains(u'!')) {
        // csh and tcsh expand "!" even inside single quotes.
        return std::nullopt;
    } else {
        quoted = singleQuoted(folder);
    }
    // The screen is cleared only if cd succeeds, so its error message stays readable.
    return u"cd " + quoted + u" && clear";
}

// Builds the screen and the recorder but no shell. The recorder gets the same mark nonce that
// startIfNeeded() later hands to the shell's environment, so both sides agree on it.
TerminalSession::TerminalSession(const QUuid &id, const std::optional<QString> &initialDirectory,
                                 const std::optional<QString> &pendingCommand, const Services &services,
                                 QObject *parent)
    : QObject(parent),
      m_id(id),
      m_initialDirectory(initialDirectory),
      m_pendingCommand(pendingCommand),
      m_services(services),
      m_markNonce(ShellIntegration::newMarkNonce())
{
    m_control = std::make_unique<InteractiveControlState>(InteractiveSessionPolicy{45, 60, false});
    m_screen = std::make_unique<TerminalScreen>(kDetachedGrid);
    m_recorder = std::make_unique<TerminalBlockRecorder>(id, services.archive, m_markNonce, services.secrets);
    if (services.externalAgents)
        m_recorder->setExternalAgentMonitor((*services.externalAgents)(id));
    if (services.config) {
        m_fontSize = services.config->get(Settings::terminalFontSize);
        connect(services.config, &ConfigStore::changed, this, [this, config = services.config](const QString &key) {
            if (!Settings::terminalFontSize.is(key))
                return;
            m_fontSize = config->get(Settings::terminalFontSize);
            Q_EMIT fontSizeChanged(m_fontSize);
        });
    }
    // The screen's answers to the program's queries go back to it.
    connect(m_screen.get(), &TerminalScreen::replyReady, this, &TerminalSession::write);
}

// The pty object holds a raw pointer to the screen, so it is released here, before the members are
// destroyed.
TerminalSession::~TerminalSession()
{
    // Releasing a started session ends its shell; the open block is left as it is.
    m_pty.reset();
}

QString TerminalSession::shellPath() const
{
    // Before the first start this is the shell that would be used; afterwards it is the one that
    // was launched.
    return m_shellPath.isEmpty() ? resolveShell(m_services.shellPath) : m_shellPath;
}

qint64 TerminalSession::processId() const
{
    return m_pty ? m_pty->processId() : -1;
}

void TerminalSession::setState(ShellState state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a receiver that asks for the state reads the new one.
    m_state = state;
    Q_EMIT shellStateChanged(state);
}

void TerminalSession::resize(int columns, int rows)
{
    // Kept even when unusable, because startIfNeeded() defers on it; the screen itself keeps its
    // last usable size.
    m_grid = QSize(columns, rows);
    if (columns < 1 || rows < 1)
        return;
    m_screen->resize(columns, rows);
    // The size is read back from the screen so that the program and the grid agree.
    if (m_pty)
        m_pty->resize(m_screen->columns(), m_screen->rows());
}

void TerminalSession::startIfNeeded()
{
    if (m_hasStarted)
        return;
    if (m_grid.width() < 1 || m_grid.height() < 1) {
        qCDebug(OrvLog::terminal, "Terminal view has zero frame, deferring process start");
        return;
    }
    // Set before the attempt, so a shell that fails to start is not retried on every call.
    m_hasStarted = true;
    m_exitStatus.reset();
    m_shellPath = resolveShell(m_services.shellPath);

    const QString &integration = m_services.integrationDirectory;
    const std::optional<QStringList> environment =
        integration.isEmpty() ? std::nullopt
                              : ShellIntegration::environment(m_shellPath, m_markNonce, integration,
                                                              QProcessEnvironment::systemEnvironment());
    qCInfo(OrvLog::terminal, "Starting terminal session %s with shell: %s (blocks: %s)", qUtf8Printable(uuidText(m_id)),
           qUtf8Printable(m_shellPath), environment.has_value() ? "true" : "false");
    const QStringList arguments = integration.isEmpty() ? QStringList() : ShellIntegration::arguments(m_shellPath, integration);

    // Stays local until the start succeeds: after a failure m_pty is null and write() and resize()
    // pass over it.
    auto io = std::make_unique<TerminalIoThread>(m_screen.get());
    const auto started =
        io->start({m_shellPath, arguments, environment, m_screen->gridSize(), AppPaths::homeDirectory()});
    if (!started) {
        qCWarning(OrvLog::terminal, "Terminal session %s could not start its shell: %s",
                   qUtf8Printable(uuidText(m_id)), qUtf8Printable(started.error().detail));
        // Shown where the user is looking: in the terminal itself, in red.
        m_screen->feed(QByteArray("\x1b[31m" + started.error().message.toUtf8() + "\x1b[0m\r\n"));
        setState(ShellState::FailedToStart);
        return;
    }
    m_pty = std::move(io);
    // Building the tab and starting its shell ran code that an idle tab does not run.
    CodePages::releaseWhenSettled();
    TerminalIoThread *raw = m_pty.get();
    // The screen has drawn each chunk off this thread; the recorder gets what it printed and its marks here.
    connect(raw, &TerminalIoThread::outputReceived, m_recorder.get(), &TerminalBlockRecorder::ingest);
    connect(raw, &TerminalIoThread::exited, this, &TerminalSession::onShellExited);
    setState(ShellState::Running);

    // The shell already starts in the home directory, so that folder needs no cd; a relative path
    // is ignored.
    const bool wantsFolder = m_initialDirectory && *m_initialDirectory != AppPaths::homeDirectory()
                             && QDir::isAbsolutePath(*m_initialDirectory);
    if (!wantsFolder && !m_pendingCommand)
        return;
    // The shell needs a moment to print its prompt and read its startup files; whether
    // the folder is one is asked off this thread, where a hung mount freezes nothing.
    // The lines follow once both are done; without an answer nothing is typed, so the
    // pending command never runs in another folder.
    struct StartLines {
        bool delayed = false;
        std::optional<bool> folderUsed;
    };
    // Shared because the timer and the folder check finish in either order, after this function
    // has returned.
    auto start = std::make_shared<StartLines>();
    const auto typeWhenReady = [this, start] {
        // Taking the answer out empties it, so whichever callback comes second types the lines,
        // and only once.
        if (start->delayed && start->folderUsed)
            typeStartLines(*std::exchange(start->folderUsed, std::nullopt));
    };
    timers().singleShot(kStartTypingDelay, this, [start, typeWhenReady] {
        start->delayed = true;
        typeWhenReady();
    });
    if (!wantsFolder) {
        start->folderUsed = false;
        return;
    }
    const QString folder = *m_initialDirectory;
    if (m_services.probe) {
        m_services.probe->check({folder}, this, [start, typeWhenReady, folder](const PathProbe::FactsByPath &facts) {
            const auto found = facts.constFind(folder);
            // A path absent from the facts counts as no directory. That is still an answer: no cd
            // is typed, but a pending command is.
            start->folderUsed = found != facts.cend() && found->isDirectory;
            typeWhenReady();
        });
        return;
    }
    // Without the application's probe the one question goes to the pool.
    QPointer<TerminalSession> self(this);
    QThreadPool::globalInstance()->start([self, start, typeWhenReady, folder] {
        const bool isDirectory = QFileInfo(folder).isDir();
        // The session may be destroyed while the pool works, so the result is posted to the
        // application object and the pointer is tested there, before typeWhenReady uses its raw
        // this.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, start, typeWhenReady, isDirectory] {
                if (!self)
                    return;
                start->folderUsed = isDirectory;
                typeWhenReady();
            },
            Qt::QueuedConnection);
    });
}

void TerminalSession::typeStartLines(bool folderUsed)
{
    bool typedCd = false;
    if (folderUsed) {
        if (const auto line = changeDirectoryLine(m_shellPath, *m_initialDirectory)) {
            write(line->toUtf8() + '\n');
            typedCd = true;
        } else {
            qCWarning(OrvLog::terminal, "Terminal session %s: %s cannot take this folder name safely; no cd typed",
                      qUtf8Printable(uuidText(m_id)), qUtf8Printable(QFileInfo(m_shellPath).fileName()));
        }
    }
    if (!m_pendingCommand)
        return;
    // Taken out so that a restart after terminate() does not run it again; the initial directory
    // is kept and applies to each start.
    const QString command = *std::exchange(m_pendingCommand, std::nullopt);
    timers().singleShot(typedCd ? kCommandAfterCdDelay : std::chrono::milliseconds(0), this,
                       [this, command] { write(command.toUtf8() + '\n'); });
}

TimerSource &TerminalSession::timers() const
{
    return m_services.timers ? *m_services.timers : TimerSource::system();
}

void TerminalSession::write(const QByteArray &bytes)
{
    // Without a pty the bytes are dropped. The screen's replies arrive here too.
    if (m_pty)
        m_pty->write(bytes);
}

void TerminalSession::sendInput(const QByteArray &bytes)
{
    write(bytes);
}

void TerminalSession::sendCommand(const QString &line)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, line] { sendCommand(line); }, Qt::QueuedConnection);
        return;
    }
    // After a failed start the flag is set but there is no pty, hence both tests.
    if (!m_hasStarted || !m_pty) {
        qCWarning(OrvLog::terminal, "Cannot send command: terminal not started");
        return;
    }
    // A shell that exited by itself leaves m_pty in place, so only the state tells.
    if (m_state == ShellState::Ended) {
        qCWarning(OrvLog::terminal, "Cannot send command: the shell has ended");
        return;
    }
    // Learned before the line is sent, so its secrets are known by the time the shell echoes it.
    if (m_services.secrets)
        m_services.secrets->learnFromLine(line);
    write(line.toUtf8() + '\n');
}

void TerminalSession::echoText(const QString &text)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, text] { echoText(text); }, Qt::QueuedConnection);
        return;
    }
    // CAN first: a sequence the shell's output left open (an OSC never ended)
    // is abandoned, so it cannot swallow the echo.
    QByteArray bytes("\x18");
    const CellPosition cursor = m_screen->cursor();
    if (cursor.column > 0 && !m_screen->isAlternateScreen()) {
        // Only the first echo saves the prompt; later ones would save echoed text. lineText()
        // trims trailing blanks, so "$ " with the cursor at column 2 is read as "$" and padded
        // back to two characters.
        if (!m_promptBeforeEcho)
            m_promptBeforeEcho = m_screen->lineText(cursor.row).left(cursor.column).leftJustified(cursor.column);
        bytes += "\r\n";
    }
    bytes += echoSafeText(text).toUtf8();
    m_screen->feed(bytes);
}

void TerminalSession::restorePromptAfterEcho()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { restorePromptAfterEcho(); }, Qt::QueuedConnection);
        return;
    }
    if (!m_promptBeforeEcho)
        return;
    const QString prompt = *std::exchange(m_promptBeforeEcho, std::nullopt);
    // Redrawn only on an empty line start; otherwise the saved prompt is simply discarded. It
    // comes back as plain text, without its colours.
    if (m_screen->cursor().column == 0)
        m_screen->feed(QByteArray(QByteArray("\x18") + echoSafeText(prompt).toUtf8()));
}

void TerminalSession::echoAgentOutput(const QString &output, qint32 exitCode)
{
    QString text = output;
    // Reduced to LF first so an existing CRLF does not gain a second CR: "a\r\nb\n" ends as
    // "a\r\nb\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    // These dim and red codes survive echoSafeText(), which keeps colour sequences. 143 is 128 +
    // 15, the usual status for an end by SIGTERM, and is shown as a cancellation.
    if (exitCode == 0)
        text += QStringLiteral("\x1b[2m▸ agent ok (exit 0)\x1b[0m\r\n");
    else if (exitCode == 143)
        text += QStringLiteral("\x1b[2m\x1b[31m▸ agent exit 143 (cancelado pelo usuário)\x1b[0m\r\n");
    else
        text += QStringLiteral("\x1b[2m\x1b[31m▸ agent exit %1\x1b[0m\r\n").arg(exitCode);
    echoText(text);
}

QString TerminalSession::getTerminalText(int maxLines) const
{
    // Joined first: a secret cut by a soft wrap would escape its pattern.
    return redactSecrets(m_screen->terminalText(maxLines), m_services.secrets).text;
}

void TerminalSession::terminate()
{
    if (!m_hasStarted)
        return;
    // Read now for the log line below, since the pty is gone by then.
    const qint64 pid = processId();
    if (m_pty) {
        // This shell's end is asked for, not news: no "shell ended" for it.
        disconnect(m_pty.get(), nullptr, this, nullptr);
        m_pty->terminate();
    }
    if (m_recorder->hasOpenBlock())
        m_recorder->finishCurrentBlock(std::nullopt);
    // Lets startIfNeeded() launch a new shell in the same session.
    m_hasStarted = false;
    m_pty.reset();
    setState(ShellState::NotStarted);
    qCInfo(OrvLog::terminal, "Terminated terminal session %s (pid=%lld)", qUtf8Printable(uuidText(m_id)),
           static_cast<long long>(pid));
}

void TerminalSession::onShellExited(int status)
{
    // The block the shell was running when it went has no exit status of its own.
    if (m_recorder->hasOpenBlock())
        m_recorder->finishCurrentBlock(std::nullopt);
    m_exitStatus = status;
    qCInfo(OrvLog::terminal, "Terminal session %s: shell ended with status %d", qUtf8Printable(uuidText(m_id)), status);
    // Starts on a fresh line and resets whatever attributes the program left on before dimming.
    m_screen->feed(QByteArray("\r\n\x1b[0;2m"
                              + QStringLiteral("O shell foi encerrado (código de saída %1).").arg(status).toUtf8()
                              + "\x1b[0m\r\n"));
    // Status and state are both set before shellEnded goes out, so its receivers see a finished
    // session.
    setState(ShellState::Ended);
    Q_EMIT shellEnded(status);
}

} // namespace orv

#include "moc_TerminalSession.cpp"
