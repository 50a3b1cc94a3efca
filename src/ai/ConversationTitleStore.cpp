/*
 * Keeps one generated title per conversation id in memory and mirrors the whole map to a JSON
 * file. The constructor loads the file; setTitle cleans the text at once, then queues the
 * insertion, the change signal and the save on the store's own thread. Readers therefore see a new
 * title only after the event loop has run. If the file could not be loaded, titles still change in
 * memory but are not saved.
 */
#include "ai/ConversationTitleStore.h"

#include "config/JsonStore.h"
#include "models/JsonFields.h"
#include "platform/AppPaths.h"
#include "platform/DateCoding.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"
#include "safety/SecretRedactor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace orv {

namespace {

const QString kFileName = QStringLiteral("conversation_titles.json");
constexpr qsizetype kMaxTitleCharacters = 60;

// The tab and the space separators (Zs): no line breaks.
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Compares a whole user-perceived character, so a quote carrying a combining mark does not match.
// The character is handed back so that the caller knows how much to remove; empty text gives
// false.
bool firstCharacterIsOneOf(const QString &text, std::initializer_list<char16_t> set, QString *character)
{
    *character = Graphemes::prefix(text, 1);
    return character->size() == 1 && std::find(set.begin(), set.end(), character->at(0).unicode()) != set.end();
}

bool lastCharacterIsOneOf(const QString &text, std::initializer_list<char16_t> set, QString *character)
{
    *character = Graphemes::suffix(text, 1);
    return character->size() == 1 && std::find(set.begin(), set.end(), character->at(0).unicode()) != set.end();
}

// The internet date-time form, whole seconds: 2024-05-01T14:03:27Z (or an offset).
std::optional<QDateTime> internetDate(const QString &text)
{
    // Refuses forms with fractions of a second or without an offset, such as
    // 2024-05-01T14:03:27.5Z. It checks digits only, so a month of 13 gets through to
    // parseIso8601.
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return parseIso8601(text);
}

} // namespace

QJsonObject ConversationTitleStore::Record::toJson() const
{
    return QJsonObject{{QStringLiteral("entriesAtGeneration"), entriesAtGeneration},
                       {QStringLiteral("generatedAt"), iso8601(generatedAt)},
                       {QStringLiteral("title"), title}};
}

// All or nothing: a missing or mistyped field voids the record, and loadFromDisk then rejects the
// entire file.
std::optional<ConversationTitleStore::Record> ConversationTitleStore::Record::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // A whole number within 64 bits.
    const std::optional<qint64> entries = JsonRead::toOptional(JsonRead::integer(o.value(u"entriesAtGeneration"), {}));
    const QJsonValue date = o.value(u"generatedAt");
    const QJsonValue title = o.value(u"title");
    if (!entries || !date.isString() || !title.isString())
        return std::nullopt;
    const std::optional<QDateTime> generatedAt = internetDate(date.toString());
    if (!generatedAt)
        return std::nullopt;
    return Record{title.toString(), *generatedAt, *entries};
}

struct ConversationTitleStore::Private {
    Private(StoreWriter &writer, const QString &path)
        : file(writer, JsonStore::FileOptions{path, QStringLiteral("títulos de conversa"), JsonStore::WhenUnreadable::keep,
                                       JsonStore::Format::indented, StoreWriter::Folder::mustExist, {}})
    {
    }
    JsonStore file; // a file that did not load is never written
    QHash<QUuid, Record> titles;
};

ConversationTitleStore::ConversationTitleStore(const QString &baseDirectory, StoreWriter &writer, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(writer, baseDirectory + u'/' + kFileName))
{
    // Comes before the load and any save, because the file is set up with Folder::mustExist.
    AppPaths::ensurePrivateDirectory(baseDirectory); // a failure shows up as failed saves
    loadFromDisk();
}

ConversationTitleStore::~ConversationTitleStore()
{
    // The writer is used here by reference, so it must outlive the store.
    d->file.writer().flush();
}

QString ConversationTitleStore::filePath() const
{
    return d->file.path();
}

QHash<QUuid, ConversationTitleStore::Record> ConversationTitleStore::titles() const
{
    return d->titles;
}

std::optional<ConversationTitleStore::Record> ConversationTitleStore::title(const QUuid &id) const
{
    auto it = d->titles.constFind(id);
    if (it == d->titles.cend())
        return std::nullopt;
    return *it;
}

void ConversationTitleStore::loadFromDisk()
{
    const JsonStore::State state = d->file.load([this](const QJsonDocument &document) -> std::expected<void, QString> {
        if (!document.isObject())
            return std::unexpected(QStringLiteral("o arquivo não contém um objeto"));
        // Records are gathered aside and replace `titles` only once all of them are sound, so a
        // rejected file leaves the map untouched. The record is checked before its name: a bad
        // record rejects the file even under a name that is no id.
        QHash<QUuid, Record> loaded;
        const QJsonObject root = document.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            // Every record must be sound; a member name that is no id is only skipped.
            const std::optional<Record> record = Record::fromJson(it.value());
            if (!record)
                return std::unexpected(QStringLiteral("o registro \"%1\" não está no formato esperado").arg(it.key()));
            if (const std::optional<QUuid> id = parseUuid(it.key()))
                loaded.insert(*id, *record);
        }
        d->titles = loaded;
        return {};
    });
    if (state == JsonStore::State::kept)
        qCWarning(OrvLog::config, "Títulos de conversa: arquivo ilegível, preservado sem reescrita");
}

// Redaction runs before sanitize, which may cut the text: half a credential might no longer be
// recognised. A title with nothing left after cleaning is ignored, and the existing one stays.
void ConversationTitleStore::setTitle(const QString &title, const QUuid &id, qint64 entriesAtGeneration)
{
    // The model may echo a credential from the conversation; a title is stored and shown.
    const QString clean = sanitize(SecretRedactor::redact(title).text);
    if (clean.isEmpty())
        return;
    // The time is taken at the call, not when the queued step runs.
    const Record record{clean, QDateTime::currentDateTimeUtc(), entriesAtGeneration};
    // Always queued, also on the GUI thread, so the change shows on a later turn.
    QMetaObject::invokeMethod(
        this,
        [this, id, record] {
            // The insertion precedes the signal so that slots reading titles() find the new title.
            // It replaces an earlier title for the same id.
            d->titles.insert(id, record);
            Q_EMIT titlesChanged();
            persist();
        },
        Qt::QueuedConnection);
}

// Writes the complete map each time, not just the change. The keys come from uuidText and are read
// back with parseUuid.
void ConversationTitleStore::persist()
{
    if (!d->file.isWritable())
        return;
    QJsonObject snapshot;
    for (auto it = d->titles.cbegin(); it != d->titles.cend(); ++it)
        snapshot.insert(uuidText(it.key()), it.value().toJson());
    (void)d->file.save(QJsonDocument(snapshot)); // a failed write is the writer's to show
}

// Covers only saves already handed to the writer; a setTitle whose queued step has not run yet is
// not included.
void ConversationTitleStore::waitForPendingWrites()
{
    d->file.writer().flush();
}

// Peels off what a model tends to wrap around a title, from the outside in: Título: "Fix build."
// loses its label, then the quotes, then the full stop, and becomes Fix build.
QString ConversationTitleStore::sanitize(const QString &raw)
{
    // QString::trimmed: the tab, U+000A-U+000D, U+0085 and every separator (Z*).
    QString text = raw.trimmed();
    // Only the fence marks go; the text between them stays.
    text.remove(QStringLiteral("```"));

    // Each label once, in this order; a later one is tested on what the earlier left.
    for (const char16_t *label : {u"título:", u"title:", u"titulo:", u"resposta:"}) {
        const QString prefix = QString::fromUtf16(label);
        if (text.toLower().startsWith(prefix)) {
            // The length to cut is counted in characters of the original text, because the match
            // was made on a lower-cased copy whose length may differ.
            text = text.mid(Graphemes::prefix(text, Graphemes::count(prefix)).size());
            text = text.trimmed();
        }
    }

    // The two ends are stripped independently, so opening and closing quotes need not pair up.
    const std::initializer_list<char16_t> quotes = {u'"', u'\'', 0x201C, 0x201D, 0x2018, 0x2019, 0x00AB, 0x00BB};
    QString character;
    while (!text.isEmpty() && firstCharacterIsOneOf(text, quotes, &character))
        text.remove(0, character.size());
    while (!text.isEmpty() && lastCharacterIsOneOf(text, quotes, &character))
        text.chop(character.size());

    const std::initializer_list<char16_t> closing = {u'.', u'!', u'?', 0x2026};
    while (!text.isEmpty() && lastCharacterIsOneOf(text, closing, &character))
        text.chop(character.size());

    // \s as the platform's regular expressions read it: tab, LF, FF, CR and Z*.
    static const QRegularExpression whiteRun(QStringLiteral("[\\t\\n\\f\\r\\p{Z}]+"));
    text.replace(whiteRun, QStringLiteral(" "));

    if (Graphemes::count(text) <= kMaxTitleCharacters)
        return text;
    // The cut may fall just after a space, hence the trim; the result can then be shorter than 60
    // characters. Cutting by user-perceived characters keeps an emoji or accented letter whole.
    return trimmedSpacesAndTabs(Graphemes::prefix(text, kMaxTitleCharacters));
}

} // namespace orv

#include "moc_ConversationTitleStore.cpp"
