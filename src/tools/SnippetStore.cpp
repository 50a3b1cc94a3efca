/*
 * Holds the snippet list in memory and mirrors it to one JSON array. The constructor loads the
 * list; adding or removing changes it first, then requests a save, then emits the change signal,
 * so listeners see the new list. Lookups and searches read only memory. When the file is not
 * writable, saving is skipped but edits and signals go on as usual. The destructor flushes, so a
 * requested save is not left waiting.
 */
#include "tools/SnippetStore.h"

#include "config/CoalescedSave.h"
#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/Graphemes.h"
#include "platform/TextFolding.h"
#include "tools/ClipboardHistoryStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace orv {

// The order of the fields matters: `save` is built from `file`, so `file` must be declared first.
struct SnippetStore::Private {
    JsonStore file;
    CoalescedSave save;

    Private(StoreWriter &writer, const QString &path)
        : file(writer, JsonStore::FileOptions{path, QStringLiteral("trechos"), JsonStore::WhenUnreadable::keep,
                                       JsonStore::Format::indented, StoreWriter::Folder::mustExist,
                                       QStringLiteral("Trechos: arquivo ilegível, preservado sem reescrita (%1)")}),
          save(file, QStringLiteral("Falha ao salvar trechos: %1"))
    {
    }
};

SnippetStore::SnippetStore(const QString &filePath, StoreWriter &writer, ClipboardHistoryStore &clipboard,
                           QObject *parent)
    : QObject(parent), m_clipboard(clipboard), d(std::make_unique<Private>(writer, filePath))
{
    load();
}

SnippetStore::~SnippetStore()
{
    flush();
}

bool SnippetStore::fileIsUnreadable() const
{
    return !d->file.isWritable();
}

QString SnippetStore::filePath() const
{
    return d->file.path();
}

void SnippetStore::load()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Cuts the time to whole seconds: 12:30:45.678 becomes 12:30:45.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    d->file.load([this, &now](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isArray())
            return std::unexpected(QStringLiteral("o arquivo não contém uma lista"));
        // Entries gather in a local list, so one bad entry rejects the whole file and leaves
        // m_snippets untouched.
        QList<Snippet> list;
        const QJsonArray array = doc.array();
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto snippet = Snippet::fromJson(array.at(i), now);
            if (!snippet)
                return std::unexpected(QStringLiteral("snippet %1: %2").arg(i).arg(snippet.error()));
            list.append(*snippet);
        }
        m_snippets = std::move(list);
        return {};
    });
}

std::optional<Snippet> SnippetStore::add(const QString &title, const QString &body,
                                         const std::optional<QUuid> &workspaceId)
{
    const QString trimmedBody = body.trimmed();
    if (trimmedBody.isEmpty())
        return std::nullopt;
    QString trimmedTitle = title.trimmed();
    if (trimmedTitle.isEmpty())
        trimmedTitle = Graphemes::prefix(trimmedBody, kTitleFromBody);
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    Snippet snippet{QUuid::createUuid(), trimmedTitle, trimmedBody, {}, workspaceId, now, now};
    // Prepending keeps the list newest first, the order in which it is also saved and searched.
    m_snippets.prepend(snippet);
    persist();
    Q_EMIT snippetsChanged();
    return snippet;
}

// An unknown id removes nothing, yet still requests a save and emits the signal.
void SnippetStore::remove(const QUuid &id)
{
    m_snippets.removeIf([&](const Snippet &s) { return s.id == id; });
    persist();
    Q_EMIT snippetsChanged();
}

std::optional<Snippet> SnippetStore::snippet(const QUuid &id) const
{
    const auto it = std::find_if(m_snippets.cbegin(), m_snippets.cend(), [&](const Snippet &s) { return s.id == id; });
    if (it == m_snippets.cend())
        return std::nullopt;
    return *it;
}

QList<Snippet> SnippetStore::search(const QString &query) const
{
    // The query is folded the same way as the text below; otherwise case or accents would hide
    // matches.
    const QString needle = TextFolding::fold(query).trimmed();
    if (needle.isEmpty())
        return m_snippets;
    QList<Snippet> found;
    for (const Snippet &s : m_snippets) {
        // Joined with spaces, the fields form one text, so a query may span them: title "Oi" and
        // body "Ana" match "oi ana".
        const QString haystack = s.title + u' ' + s.body + u' ' + s.tags.join(u' ');
        if (TextFolding::fold(haystack).contains(needle))
            found.append(s);
    }
    return found;
}

void SnippetStore::copyToClipboard(const QUuid &id)
{
    if (const auto s = snippet(id))
        m_clipboard.copyText(s->body);
}

void SnippetStore::persist()
{
    if (!d->file.isWritable())
        return;
    // The lambda holds its own copy of the list, so later edits cannot change what it writes.
    d->save.request([snippets = m_snippets] {
        QJsonArray array;
        for (const Snippet &s : snippets)
            array.append(s.toJson());
        return QJsonDocument(array);
    });
}

void SnippetStore::flush()
{
    d->save.flush();
}

} // namespace orv

#include "moc_SnippetStore.cpp"
