#include "memory/MemoryStore.h"

#include "memory/CorruptFile.h"
#include "memory/OwnerThread.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace orv {

struct MemoryStore::Private {
    QString path;
    Clock clock;
    QList<UserMemory> memories;
    bool readOnly = false;
    QThreadPool writer; // one thread: writes reach the disk in call order
    std::atomic<bool> lastWriteFailed{false};
};

MemoryStore &MemoryStore::shared()
{
    static MemoryStore *store = new MemoryStore(AppPaths::baseDirectory());
    return *store;
}

MemoryStore::MemoryStore(const QString &baseDirectory, Clock clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
    d->writer.setMaxThreadCount(1);
    d->writer.setExpiryTimeout(-1);
    AppPaths::ensurePrivateDirectory(baseDirectory);
    d->path = QDir(baseDirectory).filePath(QStringLiteral("memories.json"));
    load();
}

MemoryStore::~MemoryStore()
{
    d->writer.waitForDone();
}

QString MemoryStore::filePath() const
{
    return d->path;
}

bool MemoryStore::isReadOnly() const
{
    return d->readOnly;
}

QDateTime MemoryStore::now() const
{
    return d->clock();
}

void MemoryStore::load()
{
    const auto bytes = readWholeFile(d->path);
    if (!bytes)
        return; // missing or unreadable: start empty, silently
    QString error;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
    } else if (!doc.isArray()) {
        error = QStringLiteral("not a JSON array");
    } else {
        QList<UserMemory> list;
        const QJsonArray array = doc.array();
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto m = UserMemory::fromJson(array.at(i), QString::number(i));
            if (!m) {
                error = m.error().path + QStringLiteral(": ") + m.error().detail;
                break;
            }
            list.append(std::move(*m));
        }
        if (error.isEmpty()) {
            d->memories = std::move(list);
            return;
        }
    }
    qCCritical(OrvLog::config, "Failed to load memories.json: %s", qUtf8Printable(error));
    const auto moved = CorruptFile::moveAside(d->path, QStringLiteral("memories"), now().toLocalTime());
    // Announced once the caller has had the chance to connect.
    QString title;
    QString body;
    if (moved) {
        qCCritical(OrvLog::config, "memories.json corrompido movido para %s; continuando com lista vazia.",
                   qUtf8Printable(*moved));
        title = QStringLiteral("Memórias não puderam ser lidas");
        body = QStringLiteral("O arquivo memories.json estava corrompido e foi renomeado para ") + *moved
               + QStringLiteral(" em ") + QDir::toNativeSeparators(QFileInfo(d->path).absolutePath())
               + QStringLiteral(". Suas memórias antigas não aparecerão mais, mas o arquivo original "
                                "está preservado nesse backup para recuperação manual.");
    } else {
        d->readOnly = true;
        qCCritical(OrvLog::config,
                   "Falha ao mover memories.json corrompido para backup: %s. Entrando em modo somente-leitura.",
                   qUtf8Printable(moved.error()));
        title = QStringLiteral("Memórias em modo somente leitura");
        body = QStringLiteral("O arquivo memories.json está corrompido e não pôde ser preservado automaticamente. "
                              "Para proteger seus dados, novas memórias não serão salvas nesta sessão. Verifique o "
                              "arquivo manualmente em ")
               + d->path + QLatin1Char('.');
    }
    QMetaObject::invokeMethod(this, [this, title, body] { Q_EMIT alertRequested(title, body); }, Qt::QueuedConnection);
}

QList<UserMemory> MemoryStore::memories() const
{
    return onOwnerThread(const_cast<MemoryStore *>(this), [this] { return d->memories; });
}

QList<UserMemory> MemoryStore::all() const
{
    QList<UserMemory> list = memories();
    std::stable_sort(list.begin(), list.end(), [](const UserMemory &a, const UserMemory &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.updatedAt > b.updatedAt;
    });
    return list;
}

namespace {

QString cutContent(const QString &content)
{
    return Graphemes::prefix(content.trimmed(), MemoryStore::kMaxContentLength);
}

// Trimmed, lower-cased, runs of white space as one blank.
QString normalised(const QString &text)
{
    return text.toLower().simplified();
}

} // namespace

std::optional<UserMemory> MemoryStore::add(const QString &content, MemoryCategory category, MemorySource source,
                                           bool pinned, const std::optional<QString> &projectPath)
{
    return onOwnerThread(this, [&] { return addLocked(content, category, source, pinned, projectPath); });
}

std::optional<UserMemory> MemoryStore::addLocked(const QString &content, MemoryCategory category,
                                                 MemorySource source, bool pinned,
                                                 const std::optional<QString> &projectPath)
{
    const QString text = cutContent(content);
    if (text.isEmpty())
        return std::nullopt;
    const QString lowered = text.toLower();
    for (UserMemory &m : d->memories) {
        if (m.content.trimmed().toLower() != lowered || m.projectPath != projectPath)
            continue;
        m.hitCount += 1;
        m.updatedAt = now();
        if (pinned)
            m.pinned = true;
        if (source == MemorySource::explicit_)
            m.source = MemorySource::explicit_;
        const UserMemory counted = m;
        persist();
        return counted;
    }
    const QDateTime stamp = now();
    UserMemory m{QUuid::createUuid(), category, text, source, stamp, stamp, 0, pinned, projectPath};
    d->memories.append(m);
    enforceCap();
    persist();
    qCInfo(OrvLog::ai, "Memory added: [%s] %s", qUtf8Printable(toRaw(category)),
           qUtf8Printable(Graphemes::prefix(text, 80)));
    return m;
}

void MemoryStore::enforceCap()
{
    if (d->memories.size() <= kMaxEntries)
        return;
    const QDateTime stamp = now();
    const auto score = [&](const UserMemory &m) {
        double s = 0;
        if (m.pinned)
            s += 1000;
        if (m.source != MemorySource::auto_)
            s += 100;
        const double ageDays = double(m.updatedAt.secsTo(stamp)) / 86400.0;
        s += std::max(0.0, 60.0 - std::max(0.0, ageDays));
        return s;
    };
    std::stable_sort(d->memories.begin(), d->memories.end(),
                     [&](const UserMemory &a, const UserMemory &b) { return score(a) > score(b); });
    d->memories.resize(kMaxEntries);
}

int MemoryStore::applyUpdates(const QList<MemoryUpdate> &updates)
{
    return onOwnerThread(this, [&] {
        int applied = 0;
        for (const MemoryUpdate &u : updates) {
            switch (u.action) {
            case MemoryUpdate::Action::add: {
                if (!u.content || u.content->trimmed().isEmpty())
                    break;
                const MemoryCategory category =
                    u.category ? fromRawOr<MemoryCategory>(*u.category, MemoryCategory::fact) : MemoryCategory::fact;
                if (addLocked(*u.content, category, MemorySource::auto_, false, std::nullopt))
                    ++applied;
                break;
            }
            case MemoryUpdate::Action::update: {
                const auto id = u.id ? parseUuid(*u.id) : std::nullopt;
                if (!id || !u.content || u.content->isEmpty())
                    break;
                const bool known = std::any_of(d->memories.cbegin(), d->memories.cend(),
                                               [&](const UserMemory &m) { return m.id == *id; });
                if (!known)
                    break;
                std::optional<MemoryCategory> category;
                if (u.category)
                    category = fromRaw<MemoryCategory>(*u.category);
                updateContent(*id, *u.content, category);
                ++applied;
                break;
            }
            case MemoryUpdate::Action::remove: {
                const auto id = u.id ? parseUuid(*u.id) : std::nullopt;
                qsizetype removed = 0;
                if (id) {
                    removed = d->memories.removeIf([&](const UserMemory &m) { return m.id == *id; });
                } else if (u.content && !normalised(*u.content).isEmpty()) {
                    const QString wanted = normalised(*u.content);
                    removed = d->memories.removeIf([&](const UserMemory &m) { return normalised(m.content) == wanted; });
                }
                if (removed > 0) {
                    persist();
                    applied += int(removed);
                }
                break;
            }
            }
        }
        return applied;
    });
}

void MemoryStore::updateContent(const QUuid &id, const QString &content, std::optional<MemoryCategory> category)
{
    onOwnerThread(this, [&] {
        for (UserMemory &m : d->memories) {
            if (m.id != id)
                continue;
            m.content = cutContent(content);
            if (category)
                m.category = *category;
            m.updatedAt = now();
            persist();
            return;
        }
    });
}

void MemoryStore::togglePinned(const QUuid &id)
{
    onOwnerThread(this, [&] {
        for (UserMemory &m : d->memories) {
            if (m.id != id)
                continue;
            m.pinned = !m.pinned;
            m.updatedAt = now();
            persist();
            return;
        }
    });
}

void MemoryStore::remove(const QUuid &id)
{
    onOwnerThread(this, [&] {
        d->memories.removeIf([&](const UserMemory &m) { return m.id == id; });
        persist();
    });
}

void MemoryStore::persist()
{
    if (d->readOnly) {
        qCCritical(OrvLog::config, "memories.json em modo somente-leitura; gravação ignorada.");
    } else {
        QJsonArray array;
        for (const UserMemory &m : std::as_const(d->memories))
            array.append(m.toJson());
        const QString path = d->path;
        QPointer<MemoryStore> self(this);
        Private *p = d.get();
        d->writer.start([self, p, path, doc = QJsonDocument(array)] {
            const auto written = writeJsonAtomically(path, doc);
            if (written) {
                p->lastWriteFailed = false;
                return;
            }
            qCCritical(OrvLog::config, "Failed to save memories.json: %s", qUtf8Printable(written.error()));
            // One alert per run of failures, not one per change.
            if (p->lastWriteFailed.exchange(true))
                return;
            const QString body = QStringLiteral("Não foi possível gravar ") + path + QStringLiteral(": ")
                                 + written.error() + QStringLiteral(". As alterações ficam só nesta sessão.");
            QMetaObject::invokeMethod(
                self.data(),
                [self, body] {
                    if (self)
                        Q_EMIT self->alertRequested(QStringLiteral("Memórias não foram salvas"), body);
                },
                Qt::QueuedConnection);
        });
    }
    Q_EMIT changed();
}

void MemoryStore::flush()
{
    d->writer.waitForDone();
}

} // namespace orv
