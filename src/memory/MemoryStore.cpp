/*
 * Keeps the user's memories in a list mirrored to memories.json. Public calls that change the list
 * take the lock once and then use the *Locked helpers, which expect it to be held, since the mutex
 * is not recursive. Each change is queued for writing by persist() under that same lock, and
 * changed() follows after it is released. New entries go through the size cap, which ranks by pin,
 * source and age and may reorder the stored list.
 */
#include "memory/MemoryStore.h"

#include "config/JsonStore.h"
#include "platform/AppPaths.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace orv {

struct MemoryStore::Private {
    Private(StoreWriter &writer, const QString &path)
        : file(writer, JsonStore::FileOptions{path, QStringLiteral("memórias"), JsonStore::WhenUnreadable::moveAside,
                                       JsonStore::Format::indented, StoreWriter::Folder::mustExist, {}})
    {
    }
    // Guards the list and the file's order of writes.
    mutable std::mutex lock;
    JsonStore file;
    // Reached through now(), mostly with the lock held, so a clock passed in must not call back
    // into the store.
    Clock clock;
    // Appended to by addLocked(), but sorted by score whenever enforceCap() has to cut, so the
    // position of an entry says nothing reliable about its age.
    QList<UserMemory> memories;
    // Atomic because the write callback in persist() changes it without the lock.
    std::atomic<bool> lastWriteFailed = false;
};

MemoryStore::MemoryStore(const QString &baseDirectory, StoreWriter &writer, Clock clock, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Private>(writer, QDir(baseDirectory).filePath(QStringLiteral("memories.json"))))
{
    // Set before load(), which already needs now(). An empty function tests as false and is
    // replaced by the UTC system clock.
    d->clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
    // The file is set up with Folder::mustExist, so the folder comes before the first load or
    // write.
    AppPaths::ensurePrivateDirectory(baseDirectory);
    load();
}

MemoryStore::~MemoryStore()
{
    d->file.writer().flush();
}

QString MemoryStore::filePath() const
{
    return d->file.path();
}

bool MemoryStore::isReadOnly() const
{
    return d->file.state() == JsonStore::State::readOnly;
}

QDateTime MemoryStore::now() const
{
    return d->clock();
}

// Part of construction, so it works without the lock.
void MemoryStore::load()
{
    const JsonStore::State state = d->file.load(
        [this](const QJsonDocument &doc) -> std::expected<void, QString> {
            if (!doc.isArray())
                return std::unexpected(QStringLiteral("o arquivo não contém uma lista"));
            QList<UserMemory> list;
            const QJsonArray array = doc.array();
            for (qsizetype i = 0; i < array.size(); ++i) {
                auto m = UserMemory::fromJson(array.at(i), QString::number(i));
                // A single entry that cannot be decoded refuses the whole file, so that a later
                // write does not quietly drop it.
                if (!m)
                    return std::unexpected(JsonStore::decodeReason(m.error()));
                list.append(std::move(*m));
            }
            // Assigned only after the last entry was decoded; a refused file leaves the list
            // empty.
            d->memories = std::move(list);
            return {};
        },
        now().toLocalTime());
    QString title;
    QString body;
    if (state == JsonStore::State::movedAside) {
        title = QStringLiteral("Memórias não puderam ser lidas");
        body = QStringLiteral("O arquivo memories.json estava corrompido e foi renomeado para ") +
               d->file.movedTo().value_or(QString()) + QStringLiteral(" em ") +
               QDir::toNativeSeparators(QFileInfo(d->file.path()).absolutePath()) +
               QStringLiteral(". Suas memórias antigas não aparecerão mais, mas o arquivo original "
                              "está preservado nesse backup para recuperação manual.");
    } else if (state == JsonStore::State::readOnly) {
        title = QStringLiteral("Memórias em modo somente leitura");
        body = QStringLiteral("O arquivo memories.json está corrompido e não pôde ser preservado automaticamente. "
                              "Para proteger seus dados, novas memórias não serão salvas nesta sessão. Verifique o "
                              "arquivo manualmente em ") +
               d->file.path() + QLatin1Char('.');
    } else {
        return;
    }
    // Announced once the caller has had the chance to connect.
    QMetaObject::invokeMethod(this, [this, title, body] { Q_EMIT alertRequested(title, body); }, Qt::QueuedConnection);
}

// Hands out a copy, so the caller can go through it while other threads change the store.
QList<UserMemory> MemoryStore::memories() const
{
    std::lock_guard lock(d->lock);
    return d->memories;
}

// Sorts its own copy with the lock already released. memories() takes the lock itself, so this
// must not be called with it held.
QList<UserMemory> MemoryStore::all() const
{
    QList<UserMemory> list = memories();
    // A pinned memory from January comes before an unpinned one from today; the time decides only
    // between two pinned or two unpinned ones. PersonalizationContext::memoryBlock() takes the
    // first unpinned ones and so depends on this order.
    std::stable_sort(list.begin(), list.end(), [](const UserMemory &a, const UserMemory &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.updatedAt > b.updatedAt;
    });
    return list;
}

namespace {

// Trimmed before the cut, so that blanks at the start do not use up the length.
QString cutContent(const QString &content)
{
    return Graphemes::prefix(content.trimmed(), MemoryStore::kMaxContentLength);
}

// Trimmed, lower-cased, runs of white space as one blank.
QString normalised(const QString &text)
{
    // Used for removals by text: "  Usa   Fedora " becomes "usa fedora". addLocked() compares more
    // strictly and keeps blanks inside the text as they are.
    return text.toLower().simplified();
}

} // namespace

std::optional<UserMemory> MemoryStore::add(const QString &content, MemoryCategory category, MemorySource source,
                                           bool pinned, const std::optional<QString> &projectPath)
{
    std::optional<UserMemory> added;
    {
        std::lock_guard lock(d->lock);
        added = addLocked(content, category, source, pinned, projectPath);
    }
    if (added)
        Q_EMIT changed();
    return added;
}

// Stores or counts a memory and queues the write, but leaves changed() to the caller, so that
// applyUpdates() can send one signal for many additions.
std::optional<UserMemory> MemoryStore::addLocked(const QString &content, MemoryCategory category,
                                                 MemorySource source, bool pinned,
                                                 const std::optional<QString> &projectPath)
{
    const QString text = cutContent(content);
    if (text.isEmpty())
        return std::nullopt;
    const QString lowered = text.toLower();
    for (UserMemory &m : d->memories) {
        // The same text under another project path is a separate memory. A missing path equals
        // only a missing path, not an empty string.
        if (m.content.trimmed().toLower() != lowered || m.projectPath != projectPath)
            continue;
        m.hitCount += 1;
        m.updatedAt = now();
        // A repeat can only strengthen an entry: it may set the pin or make the source explicit,
        // but an unpinned or automatic repeat takes neither away.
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
    // Before persist(), so that a list over the limit is not written.
    enforceCap();
    persist();
    qCInfo(OrvLog::ai, "Memory added: [%s] %s", qUtf8Printable(toRaw(category)),
           qUtf8Printable(Graphemes::prefix(text, 80)));
    return m;
}

// Keeps the 200 entries with the highest score: 1000 for a pin, 100 for a source other than auto_,
// and up to 60 for freshness. As 100 + 60 stays below 1000, a pin outweighs everything else, and
// as 60 stays below 100, an old explicit memory outranks an automatic one from today.
void MemoryStore::enforceCap()
{
    if (d->memories.size() <= kMaxEntries)
        return;
    // Taken once, so that scores cannot shift during the sort; a comparison that changes its
    // answers midway would break std::stable_sort.
    const QDateTime stamp = now();
    const auto score = [&](const UserMemory &m) {
        double s = 0;
        if (m.pinned)
            s += 1000;
        if (m.source != MemorySource::auto_)
            s += 100;
        const double ageDays = double(m.updatedAt.secsTo(stamp)) / 86400.0;
        // Loses one point a day: 60 when just updated, 50 after 10 days, 0 from 60 days on. The
        // inner max treats a time in the future as age 0, so a clock set back cannot give more
        // than 60.
        s += std::max(0.0, 60.0 - std::max(0.0, ageDays));
        return s;
    };
    std::stable_sort(d->memories.begin(), d->memories.end(),
                     [&](const UserMemory &a, const UserMemory &b) { return score(a) > score(b); });
    d->memories.resize(kMaxEntries);
}

// Holds the lock over the whole list of updates, so no other thread sees it half applied or
// changes something in between. An update that lacks what it needs is skipped and the rest still
// run.
int MemoryStore::applyUpdates(const QList<MemoryUpdate> &updates)
{
    int applied = 0;
    {
        std::lock_guard lock(d->lock);
        for (const MemoryUpdate &u : updates) {
            switch (u.action) {
            case MemoryUpdate::Action::add: {
                if (!u.content || u.content->trimmed().isEmpty())
                    break;
                // A missing or unknown category becomes fact, so the memory is kept all the same.
                const MemoryCategory category =
                    u.category ? fromRawOr<MemoryCategory>(*u.category, MemoryCategory::fact) : MemoryCategory::fact;
                // Additions from a plan are automatic, unpinned and tied to no project. A repeat
                // of a known memory counts as applied too.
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
                // Unlike in an addition, an unknown category does not become fact: it stays empty
                // and the stored category is kept.
                if (u.category)
                    category = fromRaw<MemoryCategory>(*u.category);
                updateContentLocked(*id, *u.content, category);
                ++applied;
                break;
            }
            case MemoryUpdate::Action::remove: {
                const auto id = u.id ? parseUuid(*u.id) : std::nullopt;
                qsizetype removed = 0;
                // A usable id decides alone, even if content is given as well. The text is tried
                // only when the id is missing or cannot be parsed.
                if (id) {
                    removed = d->memories.removeIf([&](const UserMemory &m) { return m.id == *id; });
                } else if (u.content && !normalised(*u.content).isEmpty()) {
                    const QString wanted = normalised(*u.content);
                    // Can remove several at once, such as the same text stored for two projects;
                    // each counts as applied.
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
    }
    if (applied > 0)
        Q_EMIT changed();
    return applied;
}

// Changes the first entry with the id and renews updatedAt, which moves it up in all() and raises
// its score in enforceCap(). False means no entry has the id and nothing was written.
bool MemoryStore::updateContentLocked(const QUuid &id, const QString &content, std::optional<MemoryCategory> category)
{
    for (UserMemory &m : d->memories) {
        if (m.id != id)
            continue;
        m.content = cutContent(content);
        if (category)
            m.category = *category;
        m.updatedAt = now();
        persist();
        return true;
    }
    return false;
}

// The signal depends on the result, so an unknown id stays silent.
void MemoryStore::updateContent(const QUuid &id, const QString &content, std::optional<MemoryCategory> category)
{
    bool updated = false;
    {
        std::lock_guard lock(d->lock);
        updated = updateContentLocked(id, content, category);
    }
    if (updated)
        Q_EMIT changed();
}

void MemoryStore::togglePinned(const QUuid &id)
{
    bool toggled = false;
    {
        std::lock_guard lock(d->lock);
        for (UserMemory &m : d->memories) {
            if (m.id != id)
                continue;
            m.pinned = !m.pinned;
            // Unpinning renews the time as well, so the entry then ranks as freshly updated among
            // the unpinned ones.
            m.updatedAt = now();
            persist();
            toggled = true;
            break;
        }
    }
    if (toggled)
        Q_EMIT changed();
}

// Queues a write and signals even when nothing matched.
void MemoryStore::remove(const QUuid &id)
{
    {
        std::lock_guard lock(d->lock);
        d->memories.removeIf([&](const UserMemory &m) { return m.id == id; });
        persist();
    }
    Q_EMIT changed();
}

// Turns the full list into JSON and queues it. The lock must be held until save() returns;
// otherwise two threads could queue their lists in the wrong order and the older one would end up
// on disk.
void MemoryStore::persist()
{
    QJsonArray array;
    for (const UserMemory &m : std::as_const(d->memories))
        array.append(m.toJson());
    const QString path = d->file.path();
    (void)d->file.save(QJsonDocument(array), this, [this, path](const Result<void> &written) {
        // One alert per run of failures, not one per change.
        if (written) {
            d->lastWriteFailed = false;
            return;
        }
        // Two failures, a success and another failure give two alerts: the second failure finds
        // the flag set, and the success clears it.
        if (d->lastWriteFailed.exchange(true))
            return;
        Q_EMIT alertRequested(QStringLiteral("Memórias não foram salvas"),
                              QStringLiteral("Não foi possível gravar ") + path + QStringLiteral(": ") +
                                  written.error().detail + QStringLiteral(". As alterações ficam só nesta sessão."));
    });
}

void MemoryStore::flush()
{
    d->file.writer().flush();
}

} // namespace orv

#include "moc_MemoryStore.cpp"
