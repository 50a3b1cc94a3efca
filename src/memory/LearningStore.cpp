/*
 * Keeps lessons from failed commands in memory and in learnings.json, and ranks them against a
 * given text. The constructor sets the clock, makes the folder and loads the file; after that,
 * calls that touch the list take the lock, and a change has save() queue the whole list for
 * writing before the lock is let go. changed() goes out only afterwards, because the mutex is not
 * recursive and a directly connected slot may call back into the store. Texts given to learn() are
 * redacted before they are compared, stored or logged.
 */
#include "memory/LearningStore.h"

#include "config/JsonStore.h"
#include "platform/AppPaths.h"
#include "platform/DateCoding.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"
#include "safety/SecretRedactor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace orv {

struct LearningStore::Private {
    Private(StoreWriter &writer, const QString &path)
        : file(writer, JsonStore::FileOptions{path, QStringLiteral("aprendizados"), JsonStore::WhenUnreadable::moveAside,
                                       JsonStore::Format::compact, StoreWriter::Folder::mustExist, {}})
    {
    }
    // Guards the list and the file's order of writes.
    mutable std::mutex lock;
    JsonStore file;
    // Called with the lock held in learn() and relevantLearnings(), so a clock passed in must not
    // call back into the store: it would deadlock.
    Clock clock;
    // In order of arrival, with a newcomer at the end; learn() counts on that when it picks the
    // entry to drop.
    QList<Learning> learnings;
    // Atomic because the write callback in save() changes it without taking the lock.
    std::atomic<bool> lastWriteFailed = false;
};

LearningStore::LearningStore(const QString &baseDirectory, StoreWriter &writer, Clock clock, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Private>(writer, QDir(baseDirectory).filePath(QStringLiteral("learnings.json"))))
{
    // An empty std::function tests as false and is replaced by the UTC system clock. This has to
    // come before load(), which asks the clock for the time.
    d->clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
    // The file is set up with Folder::mustExist, so the folder is made before anything is loaded
    // or written.
    AppPaths::ensurePrivateDirectory(baseDirectory);
    load();
}

// Its queued writes land before whoever made it removes the folder.
LearningStore::~LearningStore()
{
    d->file.writer().flush();
}

QString LearningStore::filePath() const
{
    return d->file.path();
}

bool LearningStore::isReadOnly() const
{
    return d->file.state() == JsonStore::State::readOnly;
}

namespace {

// Strict: a value that is no object, or lacks one of the six fields in its right JSON type, gives
// nullopt, and load() then refuses the whole file. A missing key reads as undefined and fails the
// type checks too.
std::optional<Learning> learningFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(u"id");
    const QJsonValue ts = o.value(u"timestamp");
    const QJsonValue hits = o.value(u"hitCount");
    if (!value.isObject() || !id.isString() || !ts.isDouble() || !o.value(u"command").isString()
        || !o.value(u"error").isString() || !o.value(u"lesson").isString() || !hits.isDouble())
        return std::nullopt;
    const auto uuid = parseUuid(id.toString());
    // toInteger() gives 0 for a number with a fraction, so a hitCount of 2.5 compares 0 with 2.5
    // and is refused, while 3 compares equal and passes.
    if (!uuid || double(hits.toInteger()) != hits.toDouble())
        return std::nullopt;
    return Learning{*uuid,
                    fromSecondsSinceReferenceDate(ts.toDouble()),
                    o.value(u"command").toString(),
                    o.value(u"error").toString(),
                    o.value(u"lesson").toString(),
                    hits.toInteger()};
}

// Writes the same keys and types that learningFromJson() demands. A key changed on one side only
// would make the next start reject the file.
QJsonObject learningToJson(const Learning &l)
{
    return QJsonObject{{QStringLiteral("id"), uuidText(l.id)},
                       {QStringLiteral("timestamp"), secondsSinceReferenceDate(l.timestamp)},
                       {QStringLiteral("command"), l.command},
                       {QStringLiteral("error"), l.error},
                       {QStringLiteral("lesson"), l.lesson},
                       {QStringLiteral("hitCount"), l.hitCount}};
}

// Words split at white space; runs of separators and separators at the ends give the
// empty word, which is a word like any other.
QStringList words(const QString &text)
{
    static const QRegularExpression separator(QStringLiteral("\\s"));
    return text.toLower().split(separator);
}

// Only the first word counts: "Git push origin" gives "git", so "git pull" has the same key and
// only the error tells the two apart.
QString normalisedCommand(const QString &command)
{
    return words(command).value(0);
}

// Errors that differ only after the first 100 characters count as the same one.
QString errorKey(const QString &error)
{
    return Graphemes::prefix(error, 100).toLower();
}

} // namespace

// Runs from the constructor without the lock, as no other thread can have the object yet.
void LearningStore::load()
{
    const JsonStore::State state = d->file.load(
        [this](const QJsonDocument &doc) -> std::expected<void, QString> {
            if (!doc.isArray())
                return std::unexpected(QStringLiteral("o arquivo não contém uma lista"));
            QList<Learning> list;
            for (const QJsonValue &v : doc.array()) {
                auto l = learningFromJson(v);
                // One bad entry fails the whole file instead of being skipped; otherwise the next
                // save would write the list back without it.
                if (!l)
                    return std::unexpected(QStringLiteral("um aprendizado não tem um campo ou tem um campo do tipo errado"));
                list.append(std::move(*l));
            }
            // Replaced only once every entry has been decoded, so a refused file leaves the list
            // empty, not half filled.
            d->learnings = std::move(list);
            return {};
        },
        d->clock().toLocalTime());
    QString title;
    QString body;
    if (state == JsonStore::State::movedAside) {
        title = QStringLiteral("Aprendizados não puderam ser lidos");
        body = QStringLiteral("O arquivo learnings.json estava corrompido e foi renomeado para ") +
               d->file.movedTo().value_or(QString()) + QStringLiteral(" em ") +
               QFileInfo(d->file.path()).absolutePath() +
               QStringLiteral(". Seus aprendizados antigos não aparecerão mais, mas o arquivo original "
                              "está preservado nesse backup para recuperação manual.");
    } else if (state == JsonStore::State::readOnly) {
        title = QStringLiteral("Aprendizados em modo somente leitura");
        body = QStringLiteral("O arquivo learnings.json está corrompido e não pôde ser preservado automaticamente. "
                              "Para proteger seus dados, novos aprendizados não serão salvos nesta sessão. Verifique "
                              "o arquivo manualmente em ") +
               d->file.path() + QLatin1Char('.');
    } else {
        return;
    }
    // Queued, so the signal goes out from the event loop after the constructor has returned and
    // the caller could connect to it.
    QMetaObject::invokeMethod(this, [this, title, body] { Q_EMIT alertRequested(title, body); }, Qt::QueuedConnection);
}

// Writes the full list each time. The caller keeps the lock while the write is queued, so writes
// are queued in the order of the changes and an older list cannot land on top of a newer one.
void LearningStore::save()
{
    QJsonArray array;
    for (const Learning &l : std::as_const(d->learnings))
        array.append(learningToJson(l));
    const QString path = d->file.path();
    (void)d->file.save(QJsonDocument(array), this, [this, path](const Result<void> &written) {
        if (written) {
            d->lastWriteFailed = false;
            return;
        }
        // exchange() gives the previous value, so only the first failure in a row raises the
        // alert; a write that succeeds arms it again.
        if (!d->lastWriteFailed.exchange(true))
            Q_EMIT alertRequested(QStringLiteral("Aprendizados não foram salvos"),
                                  QStringLiteral("Não foi possível gravar ") + path + QStringLiteral(": ") +
                                      written.error().detail + QStringLiteral(". As alterações ficam só nesta sessão."));
    });
}

void LearningStore::learn(const QString &commandIn, const QString &errorIn, const QString &lessonIn)
{
    // Command lines and their errors carry tokens and passwords often enough.
    const QString command = SecretRedactor::redact(commandIn).text;
    const QString error = SecretRedactor::redact(errorIn).text;
    const QString lesson = SecretRedactor::redact(lessonIn).text;
    // A lambda, so that both the early return for a repeat and the normal end let go of the lock
    // before changed() is emitted below.
    const auto learned = [&] {
        std::lock_guard lock(d->lock);
        const QString cmdKey = normalisedCommand(command);
        const QString errKey = errorKey(error);
        for (Learning &l : d->learnings) {
            // Both sides are redacted text. A repeat raises only the count; the stored lesson,
            // texts and timestamp stay as first recorded.
            if (normalisedCommand(l.command) == cmdKey && errorKey(l.error) == errKey) {
                l.hitCount += 1;
                save();
                return;
            }
        }
        d->learnings.append(Learning{QUuid::createUuid(), d->clock(), command, error, lesson, 1});
        if (d->learnings.size() > kMaxEntries) {
            // The weakest of the older lessons goes, never the newcomer.
            const auto weakest = std::min_element(d->learnings.begin(), d->learnings.end() - 1,
                                                  [](const Learning &a, const Learning &b) {
                                                      // Fewest hits first, then the oldest: of entries
                                                      // with 3, 1 and 1 hits, the older one with 1 hit
                                                      // goes. The range stops before the last entry
                                                      // because the newcomer also has just 1 hit.
                                                      if (a.hitCount != b.hitCount)
                                                          return a.hitCount < b.hitCount;
                                                      return a.timestamp < b.timestamp;
                                                  });
            d->learnings.erase(weakest);
        }
        save();
        qCInfo(OrvLog::ai, "Learned: %s", qUtf8Printable(Graphemes::prefix(lesson, 80)));
    };
    learned();
    Q_EMIT changed();
}

QList<Learning> LearningStore::relevantLearnings(const QString &text, int limit) const
{
    std::lock_guard lock(d->lock);
    {
        const QStringList queryList = words(text);
        const QSet<QString> query(queryList.cbegin(), queryList.cend());
        const QDateTime now = d->clock();
        // Counts distinct words of a text that are also in the query, so a word repeated within
        // one text counts once.
        const auto shared = [&](const QString &t) {
            const QStringList list = words(t);
            const QSet<QString> distinct(list.cbegin(), list.cend());
            qsizetype n = 0;
            for (const QString &w : distinct)
                n += query.contains(w) ? 1 : 0;
            return n;
        };
        QList<std::pair<qint64, Learning>> scored;
        for (const Learning &l : std::as_const(d->learnings)) {
            // For the query "git push fails", the command "git push origin" gives 2 and the error
            // "push rejected" gives 1; with 3 hits and a timestamp from yesterday the total is 2 +
            // 1 + 3 + 2 = 8.
            qint64 score = shared(l.command) + shared(l.error) + l.hitCount;
            if (l.timestamp.secsTo(now) < 604800)
                score += 2;
            if (score > 0)
                scored.append({score, l});
        }
        // Stable, so equal scores stay in order of arrival.
        std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<Learning> out;
        // A limit of zero or less gives an empty list.
        for (qsizetype i = 0; i < scored.size() && i < limit; ++i)
            out.append(scored.at(i).second);
        return out;
    }
}

QList<Learning> LearningStore::allLearnings() const
{
    QList<Learning> list;
    {
        // The lock covers only the copy; the sort works on the local list and leaves the stored
        // order alone.
        std::lock_guard lock(d->lock);
        list = d->learnings;
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Learning &a, const Learning &b) { return a.timestamp > b.timestamp; });
    return list;
}

// An unknown id changes nothing: no write is queued and no signal sent.
void LearningStore::update(const QUuid &id, const QString &lesson)
{
    bool updated = false;
    {
        std::lock_guard lock(d->lock);
        for (Learning &l : d->learnings) {
            if (l.id == id) {
                l.lesson = lesson;
                save();
                updated = true;
                break;
            }
        }
    }
    if (updated)
        Q_EMIT changed();
}

// Writes and signals even when no entry has the id.
void LearningStore::remove(const QUuid &id)
{
    {
        std::lock_guard lock(d->lock);
        d->learnings.removeIf([&](const Learning &l) { return l.id == id; });
        save();
    }
    Q_EMIT changed();
}

void LearningStore::flush()
{
    d->file.writer().flush();
}

} // namespace orv

#include "moc_LearningStore.cpp"
