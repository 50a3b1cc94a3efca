#include "memory/LearningStore.h"

#include "memory/CorruptFile.h"
#include "memory/OwnerThread.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"
#include "safety/SecretRedactor.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace orv {

struct LearningStore::Private {
    QString path;
    Clock clock;
    QList<Learning> learnings;
    bool readOnly = false;
    bool lastWriteFailed = false;
};

LearningStore &LearningStore::shared()
{
    static LearningStore *store = new LearningStore(AppPaths::baseDirectory());
    return *store;
}

LearningStore::LearningStore(const QString &baseDirectory, Clock clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
    AppPaths::ensurePrivateDirectory(baseDirectory);
    d->path = QDir(baseDirectory).filePath(QStringLiteral("learnings.json"));
    load();
}

LearningStore::~LearningStore() = default;

QString LearningStore::filePath() const
{
    return d->path;
}

bool LearningStore::isReadOnly() const
{
    return d->readOnly;
}

namespace {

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
    if (!uuid || double(hits.toInteger()) != hits.toDouble())
        return std::nullopt;
    return Learning{*uuid,
                    fromSecondsSinceReferenceDate(ts.toDouble()),
                    o.value(u"command").toString(),
                    o.value(u"error").toString(),
                    o.value(u"lesson").toString(),
                    hits.toInteger()};
}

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

QString normalisedCommand(const QString &command)
{
    return words(command).value(0);
}

QString errorKey(const QString &error)
{
    return Graphemes::prefix(error, 100).toLower();
}

} // namespace

void LearningStore::load()
{
    const auto bytes = readWholeFile(d->path);
    if (!bytes)
        return;
    QString error;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
    } else if (!doc.isArray()) {
        error = QStringLiteral("not a JSON array");
    } else {
        QList<Learning> list;
        for (const QJsonValue &v : doc.array()) {
            auto l = learningFromJson(v);
            if (!l) {
                error = QStringLiteral("a learning lacks a field or has the wrong type");
                break;
            }
            list.append(std::move(*l));
        }
        if (error.isEmpty()) {
            d->learnings = std::move(list);
            return;
        }
    }
    qCCritical(OrvLog::config, "Failed to load learnings.json: %s", qUtf8Printable(error));
    const auto moved = CorruptFile::moveAside(d->path, QStringLiteral("learnings"), d->clock().toLocalTime());
    QString title;
    QString body;
    if (moved) {
        qCCritical(OrvLog::config, "learnings.json corrompido movido para %s; continuando com lista vazia.",
                   qUtf8Printable(*moved));
        title = QStringLiteral("Aprendizados não puderam ser lidos");
        body = QStringLiteral("O arquivo learnings.json estava corrompido e foi renomeado para ") + *moved
               + QStringLiteral(" em ") + QFileInfo(d->path).absolutePath()
               + QStringLiteral(". Seus aprendizados antigos não aparecerão mais, mas o arquivo original "
                                "está preservado nesse backup para recuperação manual.");
    } else {
        d->readOnly = true;
        qCCritical(OrvLog::config,
                   "Falha ao mover learnings.json corrompido para backup: %s. Entrando em modo somente-leitura.",
                   qUtf8Printable(moved.error()));
        title = QStringLiteral("Aprendizados em modo somente leitura");
        body = QStringLiteral("O arquivo learnings.json está corrompido e não pôde ser preservado automaticamente. "
                              "Para proteger seus dados, novos aprendizados não serão salvos nesta sessão. Verifique "
                              "o arquivo manualmente em ")
               + d->path + QLatin1Char('.');
    }
    QMetaObject::invokeMethod(this, [this, title, body] { Q_EMIT alertRequested(title, body); }, Qt::QueuedConnection);
}

void LearningStore::save()
{
    if (d->readOnly) {
        qCCritical(OrvLog::config, "learnings.json em modo somente-leitura; gravação ignorada.");
    } else {
        QJsonArray array;
        for (const Learning &l : std::as_const(d->learnings))
            array.append(learningToJson(l));
        const auto written = writeFileAtomically(d->path, QJsonDocument(array).toJson(QJsonDocument::Compact));
        if (!written) {
            qCCritical(OrvLog::config, "Failed to save learnings.json: %s", qUtf8Printable(written.error()));
            if (!std::exchange(d->lastWriteFailed, true))
                Q_EMIT alertRequested(QStringLiteral("Aprendizados não foram salvos"),
                                      QStringLiteral("Não foi possível gravar ") + d->path + QStringLiteral(": ")
                                          + written.error() + QStringLiteral(". As alterações ficam só nesta sessão."));
        } else {
            d->lastWriteFailed = false;
        }
    }
    Q_EMIT changed();
}

void LearningStore::learn(const QString &commandIn, const QString &errorIn, const QString &lessonIn)
{
    // Command lines and their errors carry tokens and passwords often enough.
    const QString command = SecretRedactor::redact(commandIn).text;
    const QString error = SecretRedactor::redact(errorIn).text;
    const QString lesson = SecretRedactor::redact(lessonIn).text;
    onOwnerThread(this, [&] {
        const QString cmdKey = normalisedCommand(command);
        const QString errKey = errorKey(error);
        for (Learning &l : d->learnings) {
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
                                                      if (a.hitCount != b.hitCount)
                                                          return a.hitCount < b.hitCount;
                                                      return a.timestamp < b.timestamp;
                                                  });
            d->learnings.erase(weakest);
        }
        save();
        qCInfo(OrvLog::ai, "Learned: %s", qUtf8Printable(Graphemes::prefix(lesson, 80)));
    });
}

QList<Learning> LearningStore::relevantLearnings(const QString &text, int limit) const
{
    return onOwnerThread(const_cast<LearningStore *>(this), [&] {
        const QStringList queryList = words(text);
        const QSet<QString> query(queryList.cbegin(), queryList.cend());
        const QDateTime now = d->clock();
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
            qint64 score = shared(l.command) + shared(l.error) + l.hitCount;
            if (l.timestamp.secsTo(now) < 604800)
                score += 2;
            if (score > 0)
                scored.append({score, l});
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<Learning> out;
        for (qsizetype i = 0; i < scored.size() && i < limit; ++i)
            out.append(scored.at(i).second);
        return out;
    });
}

QList<Learning> LearningStore::allLearnings() const
{
    QList<Learning> list = onOwnerThread(const_cast<LearningStore *>(this), [this] { return d->learnings; });
    std::stable_sort(list.begin(), list.end(),
                     [](const Learning &a, const Learning &b) { return a.timestamp > b.timestamp; });
    return list;
}

void LearningStore::update(const QUuid &id, const QString &lesson)
{
    onOwnerThread(this, [&] {
        for (Learning &l : d->learnings) {
            if (l.id == id) {
                l.lesson = lesson;
                save();
                return;
            }
        }
    });
}

void LearningStore::remove(const QUuid &id)
{
    onOwnerThread(this, [&] {
        d->learnings.removeIf([&](const Learning &l) { return l.id == id; });
        save();
    });
}

} // namespace orv
