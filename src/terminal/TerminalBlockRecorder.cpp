/*
 * Cuts the text and marks of a shell session into command blocks. Text is appended to a byte
 * buffer while a block is open; a mark with the right nonce opens or closes a block, and closing
 * one cleans and redacts the buffer, stores it in the block, saves the list and emits the signals.
 * The open block is known by its index in the list, so removing blocks from the front has to move
 * that index too. Commands run by the agent skip the buffer and are appended already finished.
 */
#include "terminal/TerminalBlockRecorder.h"

#include "safety/SecretRedactor.h"
#include "safety/SessionSecretValues.h"
#include "terminal/PlainText.h"
#include "terminal/TerminalBlockArchive.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace orv {

namespace TerminalOutputText {

// Line ends are unified first, so that the CR of a CR LF is not taken for a redraw. After that
// "10%\r50%\r100%" becomes "100%", and "abc\r" becomes "abc" because empty pieces are skipped.
QString resolvingCarriageReturns(const QString &text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!unified.contains(u'\r'))
        return unified;
    QStringList lines = unified.split(u'\n');
    for (QString &line : lines) {
        if (!line.contains(u'\r'))
            continue;
        const QStringList pieces = line.split(u'\r', Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) // a line of carriage returns alone stays as it was
            line = pieces.last();
    }
    return lines.join(u'\n');
}

} // namespace TerminalOutputText

namespace {

// Works on the collected bytes rather than on each arriving piece, so a character split between
// two pieces comes out whole. Bytes that are not valid UTF-8, such as a character cut in half by
// the cap, become replacement characters instead of failing.
QString cleanOutput(const QByteArray &text)
{
    return TerminalOutputText::resolvingCarriageReturns(QString::fromUtf8(text)).trimmed();
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of something kept for a next
    // call; the other flag keeps a leading byte order mark as text. Decoding happens on the
    // conversion to QString, so hasError() can only be asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// RFC 4648 with padding, nothing else: no blanks, no line ends, no missing '='.
std::optional<QByteArray> strictBase64(QStringView text)
{
    // An empty text passes and decodes to no bytes, so a field "cmd=" is an empty command, not a
    // failed one.
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'=') {
            // Padding may stand only in the last two places: "QQ==" passes, "Q=Q=" fails here at
            // index 1, and "QQ=A" fails below at the letter after the padding.
            if (i < text.size() - 2)
                return std::nullopt;
            ++padding;
            continue;
        }
        if (padding > 0)
            return std::nullopt; // data after '='
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                        c == u'+' || c == u'/';
        if (!ok)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The value of the first field "key=…" of a mark (letter included), if any.
std::optional<QStringView> fieldValue(QStringView mark, QStringView key)
{
    for (QStringView piece : mark.split(u';', Qt::SkipEmptyParts)) {
        // The '=' must follow the key directly, so "cmdline=x" is not taken for "cmd". Only that
        // first '=' is cut off, which leaves base64 padding in the value.
        if (piece.size() > key.size() && piece.startsWith(key) && piece[key.size()] == u'=')
            return piece.sliced(key.size() + 1);
    }
    return std::nullopt;
}

// Base64 then UTF-8; nothing when the field is missing or either step fails.
std::optional<QString> decodeParameter(QStringView mark, QStringView key)
{
    const auto value = fieldValue(mark, key);
    if (!value)
        return std::nullopt;
    const auto bytes = strictBase64(*value);
    if (!bytes)
        return std::nullopt;
    return strictUtf8(*bytes);
}

// The first field, a signed 32-bit decimal with optional sign, blanks around it.
std::optional<qint32> parseExitCode(QStringView fields)
{
    const QList<QStringView> pieces = fields.split(u';', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    QStringView field = PlainText::trimmedOfSpacesAndTabs(pieces[0]);
    bool negative = false;
    if (!field.isEmpty() && (field.front() == u'+' || field.front() == u'-')) {
        negative = field.front() == u'-';
        // One sign is taken off at most; in "+-5" the minus then fails the digit test.
        field = field.sliced(1);
    }
    if (field.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : field) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Checked after each digit, so a long run of digits cannot overflow the 64-bit value.
        // 2147483648 is let through here because "-2147483648" is a valid status; without the
        // minus it fails the range test below.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// The kinds masked in a block's command and in its output, each once.
QStringList mergedKinds(QStringList kinds, const QStringList &more)
{
    for (const QString &kind : more) {
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    return kinds;
}

} // namespace

struct TerminalBlockRecorder::Private {
    TerminalBlockRecorder *q;
    QList<TerminalBlock> blocks;
    QUuid tabId;
    std::optional<qsizetype> currentIndex;
    QByteArray currentOutput;
    bool currentTruncated = false;
    std::optional<QString> lastKnownDirectory;
    TerminalBlockArchive *archive = nullptr;
    SessionSecretValues *secrets = nullptr; // none: the patterns alone
    QString markNonce;
    bool isShellIntegrationActive = false;
    std::unique_ptr<ExternalAgentTracking> externalAgents;
    QElapsedTimer sinceAgentCheck; // invalid: never checked
    bool agentCheckQueued = false;

    // False both when no block is open and when the index points to a block that was trimmed away.
    // Code that touches the open block's entry has to ask this, not just whether the index is set.
    bool openIndexValid() const { return currentIndex && *currentIndex >= 0 && *currentIndex < blocks.size(); }

    void capture(const char *bytes, qsizetype count)
    {
        // The start of the output is kept and the rest dropped: with 262100 bytes held, a piece of
        // 100 adds 44 and marks the block as truncated.
        const qsizetype room = kOutputCap - currentOutput.size();
        const qsizetype taken = std::min(count, std::max<qsizetype>(room, 0));
        if (taken > 0)
            currentOutput.append(bytes, taken);
        if (taken < count)
            currentTruncated = true;
        // Once the buffer is full its tail no longer changes, so there is nothing new to tell the
        // monitor.
        if (taken > 0)
            updateExternalAgentStatus();
    }

    void ingest(const TerminalTranscript &output)
    {
        // The text between the marks belongs to whatever block each mark leaves open.
        qsizetype from = 0;
        for (const ShellMark &mark : output.marks) {
            // For 10 bytes of text and a mark at 4, bytes 0 to 3 go to the block open before the
            // mark and 4 to 9 to the one open after it, so capturing must come before handling the
            // mark. The clamp keeps a position that lies behind the last mark or past the end from
            // giving a negative length.
            const qsizetype at = std::clamp(mark.at, from, output.text.size());
            if (currentIndex)
                capture(output.text.constData() + from, at - from);
            from = at;
            handleMark(mark);
        }
        if (currentIndex)
            capture(output.text.constData() + from, output.text.size() - from);
    }

    bool carriesNonce(QStringView fields) const
    {
        // Without this test a mark with the bare field "nonce=" would match an empty nonce.
        if (markNonce.isEmpty())
            return false;
        const auto nonce = fieldValue(fields, u"nonce");
        return nonce && *nonce == markNonce;
    }

    void handleMark(const ShellMark &mark)
    {
        const auto fields = strictUtf8(mark.fields);
        if (!fields || !carriesNonce(*fields))
            return; // printed by a program, not by our scripts
        isShellIntegrationActive = true;
        switch (mark.kind) {
        case ShellMarkKind::OutputStart:
            // A missing or undecodable command still opens a block, with an empty command, so that
            // its output and status are recorded.
            startBlock(decodeParameter(*fields, u"cmd").value_or(QString()));
            break;
        case ShellMarkKind::CommandFinished:
            finishCurrentBlock(parseExitCode(*fields));
            break;
        case ShellMarkKind::PromptStart:
            // This folder goes to the blocks started after this prompt; the block being closed
            // keeps the one it started with. A value that does not decode leaves the last folder
            // in place.
            if (auto folder = decodeParameter(*fields, u"cwd"))
                lastKnownDirectory = *folder;
            if (currentIndex)
                finishCurrentBlock(std::nullopt);
            break;
        case ShellMarkKind::CommandStart:
        case ShellMarkKind::Other:
            break;
        }
    }

    void startBlock(const QString &command)
    {
        if (currentIndex)
            finishCurrentBlock(std::nullopt);
        TerminalBlock block;
        block.id = QUuid::createUuid();
        block.tabId = tabId;
        // A key typed on the command line is as secret as one printed by the command; a
        // value it gives a secret-named variable is masked from here on, this output first.
        if (secrets)
            secrets->learnFromLine(command);
        const SecretRedactor::Result redacted = redactSecrets(command.trimmed(), secrets);
        block.command = redacted.text;
        block.redactedSecrets = redacted.kinds;
        block.workingDirectory = lastKnownDirectory;
        block.startedAt = QDateTime::currentDateTimeUtc();
        blocks.append(block);
        // Trimming comes before the index is set: a 501st block pushes out the oldest, and the new
        // one is then found at 499.
        trimIfNeeded();
        currentIndex = blocks.size() - 1;
        currentOutput.resize(0);
        currentTruncated = false;
        if (externalAgents)
            externalAgents->commandStarted(block.id, block.command, tabId);
        Q_EMIT q->blocksChanged();
    }

    void finishCurrentBlock(std::optional<qint32> exitCode)
    {
        if (!openIndexValid()) {
            // The open block was trimmed away while its command ran: its output goes.
            currentIndex.reset();
            currentOutput.resize(0);
            currentTruncated = false;
            return;
        }
        // Redacting the whole output at once lets a secret that arrived in two pieces be matched
        // as one.
        const SecretRedactor::Result redacted = redactSecrets(cleanOutput(currentOutput), secrets);
        TerminalBlock &block = blocks[*currentIndex];
        block.output = redacted.text;
        block.redactedSecrets = mergedKinds(block.redactedSecrets, redacted.kinds);
        block.outputTruncated = currentTruncated;
        block.exitCode = exitCode;
        block.finishedAt = QDateTime::currentDateTimeUtc();
        // A copy, because the reference points into the list, and a slot on blocksChanged() may
        // append or trim before blockFinished() is emitted.
        const TerminalBlock finished = block;
        // The monitor's interface has no unknown status, so it is told 0 where the block itself
        // keeps none.
        if (externalAgents)
            externalAgents->commandFinished(finished.id, exitCode.value_or(0), finished.output);
        // Cleared before the signals go out, so a slot that asks hasOpenBlock() already gets
        // false.
        currentIndex.reset();
        currentOutput.resize(0);
        currentTruncated = false;
        persist();
        Q_EMIT q->blocksChanged();
        Q_EMIT q->blockFinished(finished);
    }

    void trimIfNeeded()
    {
        const qsizetype excess = blocks.size() - kMaxBlocks;
        if (excess <= 0)
            return;
        blocks.remove(0, excess);
        // With 501 blocks and the open one at 0, the index becomes -1. It stays set until the
        // block is finished, and openIndexValid() tells it from a usable one.
        if (currentIndex)
            *currentIndex -= excess; // may fall below 0: the open block itself went
    }

    void updateExternalAgentStatus()
    {
        if (!externalAgents || !openIndexValid())
            return;
        // The clock first: this runs for every captured piece of output, and the
        // clock only ever starts for a followed block.
        const QUuid blockId = blocks[*currentIndex].id;
        // If the last check was at 0 ms and output comes at 300 ms, a timer is set for the
        // remaining 700 ms; further output within that second finds the flag set and adds no
        // second timer.
        if (sinceAgentCheck.isValid() && sinceAgentCheck.elapsed() < 1000) {
            // Output that comes within the second is checked when it ends: an agent's
            // question is often the last line before it falls silent.
            if (!std::exchange(agentCheckQueued, true))
                QTimer::singleShot(1000 - sinceAgentCheck.elapsed(), q, [this] {
                    // Cleared first, so that the call below can queue another check if the second
                    // is not quite over. That call looks up the open block afresh: by now it may
                    // be another one, or none.
                    agentCheckQueued = false;
                    updateExternalAgentStatus();
                });
            return;
        }
        if (!externalAgents->isFollowing(blockId))
            return;
        sinceAgentCheck.start();
        // The tail is counted in bytes and may begin inside a character, which the lenient
        // decoding of cleanOutput() tolerates.
        externalAgents->outputChanged(blockId, cleanOutput(currentOutput.right(kAgentOutputTail)));
    }

    void persist()
    {
        // A save replaces the file, so the full list is handed over each time. When an agent
        // command causes the save, a shell block still open is in the list too, without a finish
        // time.
        if (archive)
            archive->save(blocks, tabId);
    }

    void restore()
    {
        if (!archive)
            return;
        // The watcher is our child: when the recorder goes first, the result is dropped.
        auto *watcher = new QFutureWatcher<QList<TerminalBlock>>(q);
        QObject::connect(watcher, &QFutureWatcherBase::finished, q, [this, watcher] {
            // Not a plain delete, since this runs inside the watcher's own signal.
            watcher->deleteLater();
            const QList<TerminalBlock> loaded = watcher->result();
            if (loaded.isEmpty() || !blocks.isEmpty())
                return; // blocks recorded in the meantime win
            blocks = loaded;
            trimIfNeeded();
            Q_EMIT q->blocksChanged();
        });
        // Set only after the connection is made, so that a load that finishes quickly is not
        // missed.
        watcher->setFuture(archive->load(tabId));
    }
};

TerminalBlockRecorder::TerminalBlockRecorder(const QUuid &tabId, TerminalBlockArchive *archive, QByteArray markNonce,
                                             SessionSecretValues *secrets, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->tabId = tabId;
    d->archive = archive;
    d->secrets = secrets;
    d->markNonce = QString::fromLatin1(markNonce);
    // Comes last because it uses the owner, archive and tab id set above. The load is
    // asynchronous: the list is still empty when the constructor returns, and blocksChanged()
    // announces the restored blocks.
    d->restore();
}

TerminalBlockRecorder::~TerminalBlockRecorder() = default;

void TerminalBlockRecorder::ingest(const TerminalTranscript &output)
{
    d->ingest(output);
}

const QList<TerminalBlock> &TerminalBlockRecorder::blocks() const
{
    // This is the live list: later appends and trims change it, so a caller that keeps blocks for
    // longer needs a copy.
    return d->blocks;
}

QUuid TerminalBlockRecorder::tabId() const
{
    return d->tabId;
}

bool TerminalBlockRecorder::isShellIntegrationActive() const
{
    return d->isShellIntegrationActive;
}

std::optional<QString> TerminalBlockRecorder::lastKnownDirectory() const
{
    return d->lastKnownDirectory;
}

bool TerminalBlockRecorder::hasOpenBlock() const
{
    // Also false while a command still runs whose block has been trimmed away.
    return d->openIndexValid();
}

void TerminalBlockRecorder::trimIfNeeded()
{
    d->trimIfNeeded();
}

void TerminalBlockRecorder::finishCurrentBlock(std::optional<qint32> exitCode)
{
    d->finishCurrentBlock(exitCode);
}

void TerminalBlockRecorder::recordAgentCommand(const QString &command, const QString &workingDirectory,
                                               const QDateTime &startedAt, qint32 exitCode, const QString &output,
                                               const QUuid &agentRunId)
{
    // Apart from redaction the output is stored as given, without the clean-up of shell output, so
    // carriage returns can remain in it.
    const SecretRedactor::Result redacted = redactSecrets(output, d->secrets);
    const SecretRedactor::Result redactedCommand = redactSecrets(command, d->secrets);
    TerminalBlock block;
    block.id = QUuid::createUuid();
    block.tabId = d->tabId;
    block.command = redactedCommand.text;
    block.workingDirectory = workingDirectory;
    block.startedAt = startedAt;
    block.finishedAt = QDateTime::currentDateTimeUtc();
    block.exitCode = exitCode;
    block.output = redacted.text;
    block.redactedSecrets = mergedKinds(redactedCommand.kinds, redacted.kinds);
    block.agentRunId = agentRunId;
    // Appending leaves the open shell block's index right; only the trim may shift it. The monitor
    // is not told of this block and blockFinished() is not emitted for it.
    d->blocks.append(block);
    d->trimIfNeeded();
    d->persist();
    Q_EMIT blocksChanged();
}

void TerminalBlockRecorder::setExternalAgentMonitor(std::unique_ptr<ExternalAgentTracking> monitor)
{
    // The former monitor is destroyed here. A block already open is not announced to the new one,
    // as commandStarted() is called only when a block starts.
    d->externalAgents = std::move(monitor);
}

} // namespace orv

#include "moc_TerminalBlockRecorder.cpp"
