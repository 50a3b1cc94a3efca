/*
 * Asks the desktop through xdg-mime which application opens each managed type, and changes that on
 * request. refresh() and apply() gather their inputs on the calling thread, run the slow part on
 * the pool's one thread, and post the outcome back to this object, so the worker itself never
 * touches m_entries, m_applying or m_lastError. A finished change, failed or not, asks for a new
 * read, and that read is what updates the rows.
 */
#include "integration/DefaultAppRegistrar.h"

#include "files/FileInfo.h"
#include "files/ToolRunner.h"
#include "integration/DesktopEntries.h"
#include "platform/AtomicFile.h"
#include "platform/ChildEnvironment.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

ToolRun shortRun(const QString &program, const QStringList &arguments)
{
    ToolRun run;
    run.program = program;
    run.arguments = arguments;
    // With one worker thread, a child that hung without a limit would hold back every later read
    // and change.
    run.timeout = std::chrono::seconds(30);
    // xdg-mime asks the running desktop, which it recognises by the session's variables.
    run.inheritedNames = ChildEnvironment::desktopNames();
    return run;
}

// Limits each wait, not the whole batch: the clock starts when queryDefaults() turns to that
// process, which may have been running for a while.
constexpr int kQueryTimeoutMs = 20000;

// The MIME database's own name for the first candidate it knows; empty when none.
QString knownType(const QStringList &candidates)
{
    const QMimeDatabase db;
    for (const QString &name : candidates) {
        const QMimeType type = db.mimeTypeForName(name);
        if (type.isValid())
            return type.name();
    }
    return {};
}

QString xdgMimeProgram(const DefaultAppRegistrar::Environment &environment)
{
    if (!environment.xdgMime.isEmpty())
        return environment.xdgMime;
    return ToolRunner::resolve(u"xdg-mime"_s).value_or(QString());
}

// `xdg-mime query default` for every type at once (each run is a slow shell script);
// an empty id where the desktop names no application or the query failed.
QStringList queryDefaults(const QString &xdgMime, const QStringList &types)
{
    QStringList answers;
    // Still one empty answer per type, because readEntries() cuts the list by position.
    if (xdgMime.isEmpty()) {
        for (qsizetype i = 0; i < types.size(); ++i)
            answers << QString();
        return answers;
    }
    // All queries start before the first wait, so their running times overlap instead of adding
    // up. Waiting in starting order keeps each answer at the index of its type, whichever process
    // ends first.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString &type : types) {
        auto process = std::make_unique<QProcess>();
        process->setStandardInputFile(QProcess::nullDevice());
        process->start(xdgMime, {u"query"_s, u"default"_s, type});
        runs.push_back(std::move(process));
    }
    for (auto &process : runs) {
        QString id;
        if (!process->waitForFinished(kQueryTimeoutMs)) {
            // Also reached when the program could not start. The second wait lets a killed process
            // be reaped before its QProcess is destroyed; the answer stays empty.
            process->kill();
            process->waitForFinished(1000);
        } else if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
            id = QString::fromUtf8(process->readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
        }
        answers << id;
    }
    return answers;
}

// No value only for an empty id. An id whose entry file is not found is still shown, without its
// 8-character suffix: "foo.desktop" gives "foo".
std::optional<QString> ownerName(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    const QString file = DesktopEntries::locate(id);
    if (file.isEmpty())
        return id.endsWith(u".desktop"_s) ? id.chopped(8) : id;
    return DesktopEntries::displayName(file);
}

QList<DefaultAppRegistrar::Entry> readEntries(const QList<DefaultAppRegistrar::Entry> &managed, const QString &xdgMime,
                                             const QString &ownId)
{
    QStringList all;
    for (const auto &entry : managed)
        all += entry.types;
    const QStringList answers = queryDefaults(xdgMime, all);
    QList<DefaultAppRegistrar::Entry> out;
    qsizetype at = 0;
    for (DefaultAppRegistrar::Entry entry : managed) {
        // Each row takes its slice of the flat answers: with rows of 1 and 3 types, the first
        // reads index 0, the second 1 to 3, and `at` goes 0, 1, 4.
        const QStringList mine = answers.mid(at, entry.types.size());
        at += entry.types.size();
        entry.isDefault = !mine.isEmpty() && std::all_of(mine.begin(), mine.end(), [&](const QString &id) { return id == ownId; });
        // Taken from the first type alone, so a row can name this application as owner while
        // isDefault is false because a later type opens elsewhere.
        entry.currentOwner = ownerName(mine.value(0));
        out.append(entry);
    }
    return out;
}

} // namespace

DefaultAppRegistrar::DefaultAppRegistrar() : DefaultAppRegistrar(Environment{}) {}

DefaultAppRegistrar::DefaultAppRegistrar(Environment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment)), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    if (m_environment.applicationsFolder.isEmpty())
        m_environment.applicationsFolder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/applications"_s;
    if (m_environment.executable.isEmpty())
        m_environment.executable = QCoreApplication::applicationFilePath();
    refresh();
}

DefaultAppRegistrar::~DefaultAppRegistrar()
{
    // Running and waiting jobs hold a bare `this`, so they must end before the members go. Results
    // posted but not yet delivered are dropped by Qt along with the object.
    m_pool->waitForDone();
}

QList<DefaultAppRegistrar::Entry> DefaultAppRegistrar::managedTypes()
{
    // Built once, at the first call; MIME types installed later do not show until the program
    // restarts.
    static const QList<Entry> managed = [] {
        const std::pair<const char *, QStringList> rows[] = {
            {"Texto simples", {u"text/plain"_s}},
            {"Código-fonte",
             {u"text/x-csrc"_s, u"text/x-chdr"_s, u"text/x-c++src"_s, u"text/x-c++hdr"_s, u"text/x-python"_s,
              u"text/x-python3"_s, u"text/x-java"_s, u"application/javascript"_s, u"text/x-go"_s, u"text/rust"_s}},
            {"Script de shell", {u"application/x-shellscript"_s}},
            {"JSON", {u"application/json"_s}},
            {"XML", {u"application/xml"_s}},
            {"YAML", {u"application/yaml|application/x-yaml"_s}},
            {"Markdown", {u"text/markdown"_s}},
        };
        QList<Entry> list;
        for (const auto &[label, candidates] : rows) {
            Entry entry;
            entry.label = QString::fromUtf8(label);
            for (const QString &alternatives : candidates) {
                // Names joined by "|" are alternatives, and the first one known wins: without
                // application/yaml, application/x-yaml is used. The lookup resolves aliases to the
                // database's own name, so two candidates can yield the same type; the check below
                // keeps it once.
                const QString name = knownType(alternatives.split(u'|'));
                if (!name.isEmpty() && !entry.types.contains(name))
                    entry.types << name;
            }
            if (entry.types.isEmpty())
                continue; // this desktop has no such type: no row, no gap
            entry.id = entry.types.first();
            list << entry;
        }
        return list;
    }();
    return managed;
}

bool DefaultAppRegistrar::allAreDefault() const
{
    // all_of is true for an empty list, so without the first check the answer would be yes before
    // any read is in.
    return !m_entries.isEmpty() &&
           std::all_of(m_entries.begin(), m_entries.end(), [](const Entry &e) { return e.isDefault; });
}

QString DefaultAppRegistrar::desktopEntryPath() const
{
    return m_environment.applicationsFolder + u'/' + m_environment.ownDesktopId;
}

QString DefaultAppRegistrar::desktopEntryText() const
{
    QFile shipped(u":/orv/integration/orvaneterm.desktop.in"_s);
    shipped.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(shipped.readAll());
    text.replace(u"@ORVANETERM_EXEC@"_s, DesktopEntries::quotedExecArgument(m_environment.executable));
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (!line.startsWith(u"MimeType="))
            continue;
        // Skips the 9 characters of "MimeType=". Listed types keep their place and absent ones are
        // appended: "MimeType=text/plain;" gains text/markdown as
        // "MimeType=text/plain;text/markdown;". The order is stable, which lets apply() compare
        // the text with the file on disk.
        QStringList types = line.mid(9).split(u';', Qt::SkipEmptyParts);
        for (const Entry &entry : managedTypes())
            for (const QString &type : entry.types)
                if (!types.contains(type))
                    types << type;
        line = u"MimeType="_s + types.join(u';') + u';';
        break; // only the main group's
    }
    return lines.join(u'\n');
}

void DefaultAppRegistrar::refresh()
{
    const QString xdgMime = xdgMimeProgram(m_environment);
    const QString ownId = m_environment.ownDesktopId;
    const QList<Entry> managed = managedTypes();
    m_pool->start([this, xdgMime, ownId, managed] {
        const QList<Entry> fresh = readEntries(managed, xdgMime, ownId);
        // The rows are replaced whole on the object's thread, so a slot connected to changed()
        // sees one complete read.
        QMetaObject::invokeMethod(this, [this, fresh] {
            m_entries = fresh;
            Q_EMIT changed();
        }, Qt::QueuedConnection);
    });
}

void DefaultAppRegistrar::makeDefault(const Entry &entry)
{
    apply({entry.types}, m_environment.ownDesktopId);
}

void DefaultAppRegistrar::makeDefaultForAll()
{
    // Taken from the published rows: before the first read there are no groups, and apply() then
    // changes nothing and just reads again.
    QList<QStringList> groups;
    for (const Entry &entry : std::as_const(m_entries))
        groups << entry.types;
    apply(groups, m_environment.ownDesktopId);
}

void DefaultAppRegistrar::restoreSystemDefault(const Entry &entry)
{
    // The applications whose entries open the type, the current default first; the
    // first that is not this one takes it back.
    for (const QString &file : FileInfo::applicationsForType(entry.id)) {
        const QString id = DesktopEntries::idOf(file);
        if (id != m_environment.ownDesktopId) {
            // The application was looked up by the row's id alone, but it receives every type of
            // the row.
            apply({entry.types}, id);
            return;
        }
    }
    m_lastError = u"Nenhum outro aplicativo registrado para "_s + entry.label + u'.';
    Q_EMIT changed();
}

void DefaultAppRegistrar::apply(const QList<QStringList> &groups, const QString &desktopId)
{
    // A count rather than a flag, since changes can queue up: two in a row go 0, 1, 2 and back to
    // 0, and isApplying() holds until the last has reported.
    ++m_applying;
    m_lastError.reset();
    Q_EMIT changed();
    const QString xdgMime = xdgMimeProgram(m_environment);
    const bool ours = desktopId == m_environment.ownDesktopId;
    const QString entryPath = desktopEntryPath();
    const QString entryText = ours ? desktopEntryText() : QString();
    m_pool->start([this, groups, desktopId, xdgMime, ours, entryPath, entryText] {
        std::optional<QString> failure;
        QString entryError;
        if (ours && !groups.isEmpty()) {
            // The desktop opens nothing with an entry it cannot find.
            const auto current = readWholeFile(entryPath);
            // An entry that already matches is left alone, which also skips the database update. A
            // write error goes to entryError and fails every group below without running xdg-mime,
            // as the desktop would have no valid entry to point to.
            if (!current || QString::fromUtf8(*current) != entryText) {
                QDir().mkpath(QFileInfo(entryPath).absolutePath());
                if (auto written = writeFileAtomically(entryPath, entryText.toUtf8(), FileAccess::asBefore); !written)
                    entryError = written.error();
                else if (const auto update = ToolRunner::resolve(u"update-desktop-database"_s))
                    ToolRunner::run(shortRun(*update, {QFileInfo(entryPath).absolutePath()}));
            }
        }
        for (const QStringList &types : groups) {
            if (types.isEmpty())
                continue;
            QString reason = entryError;
            if (reason.isEmpty() && xdgMime.isEmpty())
                reason = u"xdg-mime não está instalado."_s;
            if (reason.isEmpty()) {
                const ToolResult result =
                    ToolRunner::run(shortRun(xdgMime, QStringList{u"default"_s, desktopId} + types));
                // xdg-mime may end well without having written anything: read it back.
                const QStringList now = queryDefaults(xdgMime, types);
                // The first type still not held by desktopId: when setting a.desktop reads back
                // a.desktop and b.desktop, this points at b.desktop. A failed query answers empty
                // and counts as stray too, so an unconfirmed change is reported as failed.
                const auto stray = std::find_if(now.begin(), now.end(), [&](const QString &id) { return id != desktopId; });
                if (!result.succeeded() || stray != now.end()) {
                    // The most specific cause wins: the tool's first error line, then why it did
                    // not start, then the application still holding the type, then a general text.
                    const QString said = QString::fromUtf8(result.standardError).trimmed().section(u'\n', 0, 0);
                    if (!said.isEmpty())
                        reason = said;
                    else if (!result.started)
                        reason = result.startError;
                    else if (stray != now.end() && !stray->isEmpty())
                        reason = u"o padrão continua sendo "_s + *stray;
                    else
                        reason = u"o sistema não registrou a mudança"_s;
                }
            }
            if (!reason.isEmpty()) {
                // A failed group does not stop the next ones; each failure is logged, but only the
                // last message is kept.
                failure = u"Falha em "_s + types.first() + u": "_s + reason;
                qCCritical(OrvLog::config, "Não foi possível definir o app padrão para %s", qUtf8Printable(types.first()));
            }
        }
        QMetaObject::invokeMethod(this, [this, failure] {
            // Lowered before changed(), so listeners see the state after this change. The error is
            // set only on failure: if two changes are queued and the first fails, the second one's
            // success does not erase the message.
            --m_applying;
            if (failure)
                m_lastError = failure;
            Q_EMIT changed();
            refresh();
        }, Qt::QueuedConnection);
    });
}

} // namespace orv

#include "moc_DefaultAppRegistrar.cpp"
