/*
 * Converts a terminal block to and from JSON and works out what is shown or allowed for it.
 * toJson() leaves out optional fields that are not set, and fromJson() gives absent or null fields
 * a default but rejects the whole block when a present field has the wrong type. The tab id is not
 * stored, so the caller hands it to fromJson(). Commands are redacted again on loading, and
 * canRerun() refuses one that contains the redaction mark.
 */
#include "terminal/TerminalBlock.h"

#include "platform/DateCoding.h"
#include "platform/Uuid.h"
#include "safety/SecretRedactor.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace orv {

namespace {

// Absent and null both mean "not stored".
bool isAbsent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

std::optional<qint32> int32Of(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Accepts whole numbers in the 32-bit range: 130 passes, 1.5 and 3000000000 do not. The range
    // has to be tested before the cast, because converting a double that does not fit is undefined
    // behaviour.
    if (d != std::trunc(d) || d < double(std::numeric_limits<qint32>::min()) ||
        d > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(d);
}

} // namespace

qsizetype TerminalBlock::outputLineCount() const
{
    if (output.isEmpty())
        return 0;
    // Starts at one because the loop counts separators, not lines. Text that ends in a bare
    // newline has an empty last line: "a\nb\n" gives 3.
    qsizetype lines = 1;
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (output[i] == u'\n' && (i == 0 || output[i - 1] != u'\r'))
            ++lines;
    }
    return lines;
}

bool TerminalBlock::canRerun() const
{
    // A command with the mark in it is no longer the text that was typed, so running it would run
    // something else.
    return !command.isEmpty() && !isRunning() && !command.contains(SecretRedactor::mark);
}

QJsonObject TerminalBlock::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                  {QStringLiteral("command"), command},
                  {QStringLiteral("startedAt"), secondsSinceReferenceDate(startedAt)},
                  {QStringLiteral("output"), output},
                  {QStringLiteral("outputTruncated"), outputTruncated},
                  {QStringLiteral("redactedSecrets"), QJsonArray::fromStringList(redactedSecrets)}};
    if (workingDirectory)
        o.insert(QStringLiteral("workingDirectory"), *workingDirectory);
    if (finishedAt)
        o.insert(QStringLiteral("finishedAt"), secondsSinceReferenceDate(*finishedAt));
    // Tests whether a code is present, not its value, so an exit code of 0 is written too.
    if (exitCode)
        o.insert(QStringLiteral("exitCode"), *exitCode);
    if (agentRunId)
        o.insert(QStringLiteral("agentRunId"), uuidText(*agentRunId));
    return o;
}

std::optional<TerminalBlock> TerminalBlock::fromJson(const QJsonValue &value, const QUuid &tabId,
                                                     const QDateTime &now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    TerminalBlock b;
    b.tabId = tabId;

    const QJsonValue id = o.value(u"id");
    if (isAbsent(id)) {
        // The new id is random, so reading the same JSON twice without an id gives two different
        // blocks.
        b.id = QUuid::createUuid();
    } else {
        auto parsed = id.isString() ? parseUuid(id.toString()) : std::nullopt;
        if (!parsed)
            return std::nullopt;
        b.id = *parsed;
    }

    const QJsonValue command = o.value(u"command");
    if (!isAbsent(command)) {
        if (!command.isString())
            return std::nullopt;
        b.command = command.toString();
    }

    const QJsonValue folder = o.value(u"workingDirectory");
    if (!isAbsent(folder)) {
        if (!folder.isString())
            return std::nullopt;
        b.workingDirectory = folder.toString();
    }

    const QJsonValue started = o.value(u"startedAt");
    if (isAbsent(started)) {
        b.startedAt = now;
    } else {
        if (!started.isDouble())
            return std::nullopt;
        b.startedAt = fromSecondsSinceReferenceDate(started.toDouble());
    }

    const QJsonValue finished = o.value(u"finishedAt");
    if (!isAbsent(finished)) {
        if (!finished.isDouble())
            return std::nullopt;
        b.finishedAt = fromSecondsSinceReferenceDate(finished.toDouble());
    }

    const QJsonValue exit = o.value(u"exitCode");
    if (!isAbsent(exit)) {
        b.exitCode = int32Of(exit);
        // The value was present, so an empty result means it was malformed. Without this test a
        // bad exit code would pass for a missing one.
        if (!b.exitCode)
            return std::nullopt;
    }

    const QJsonValue output = o.value(u"output");
    if (!isAbsent(output)) {
        if (!output.isString())
            return std::nullopt;
        b.output = output.toString();
    }

    const QJsonValue truncated = o.value(u"outputTruncated");
    if (!isAbsent(truncated)) {
        if (!truncated.isBool())
            return std::nullopt;
        b.outputTruncated = truncated.toBool();
    }

    const QJsonValue secrets = o.value(u"redactedSecrets");
    if (!isAbsent(secrets)) {
        if (!secrets.isArray())
            return std::nullopt;
        for (const QJsonValue &name : secrets.toArray()) {
            if (!name.isString())
                return std::nullopt;
            b.redactedSecrets.append(name.toString());
        }
    }

    const QJsonValue run = o.value(u"agentRunId");
    if (!isAbsent(run)) {
        auto parsed = run.isString() ? parseUuid(run.toString()) : std::nullopt;
        if (!parsed)
            return std::nullopt;
        b.agentRunId = *parsed;
    }

    // Comes after redactedSecrets has been read, so that kinds found now join the stored names and
    // one already listed is not added twice.
    const SecretRedactor::Result masked = SecretRedactor::redact(b.command);
    if (!masked.kinds.isEmpty()) {
        b.command = masked.text;
        for (const QString &kind : masked.kinds) {
            if (!b.redactedSecrets.contains(kind))
                b.redactedSecrets.append(kind);
        }
    }
    return b;
}

QString workingFolderText(const QString &path, const QString &homeDirectory)
{
    QString home = homeDirectory;
    // Removes trailing slashes so that "/home/u/" and "/home/u" behave alike and the size
    // comparisons below hold.
    while (home.endsWith(u'/'))
        home.chop(1);
    // A home of "/" would turn every absolute path into "~/…".
    if (home.isEmpty() || !path.startsWith(home))
        return path;
    // Must come before the next test, which reads the character just after the home part and needs
    // the path to be longer.
    if (path.size() == home.size())
        return QStringLiteral("~");
    // The home part has to end at a folder boundary: with home "/home/u", the path "/home/user2"
    // also starts with it but is returned unchanged.
    if (path[home.size()] != u'/')
        return path;
    // The rest keeps its leading slash, so "/home/u/src" becomes "~/src".
    return u'~' + path.mid(home.size());
}

} // namespace orv
