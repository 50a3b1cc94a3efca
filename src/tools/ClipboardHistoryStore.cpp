/*
 * Records text copied to the clipboard as a searchable history, with new entries at the front.
 * Clipboard signals only raise a counter; a timer compares it with the last value seen, reads the
 * text and hands it to the capture step, which filters, prepends, trims, saves and signals. A
 * second list holds the folded text used for searching, index for index with the entries, so code
 * that adds or removes an entry must do the same there while that list is valid. Writes made by
 * this class also move the last seen counter, which keeps them out of the history.
 */
#include "tools/ClipboardHistoryStore.h"

#include "config/ClipboardSettings.h"
#include "config/CoalescedSave.h"
#include "config/ConfigStore.h"
#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "platform/ActiveWindowApp.h"
#include "platform/AppIdentities.h"
#include "platform/AppPaths.h"
#include "platform/Graphemes.h"
#include "platform/TextFolding.h"
#include "safety/SecretRedactor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace orv {

namespace {

// Password managers mark what they copy: the macOS convention, which some Linux ones
// follow, and KDE's hint (value "secret").
const QString kConcealedType = QStringLiteral("org.nspasteboard.ConcealedType");
const QString kPasswordHintType = QStringLiteral("x-kde-passwordManagerHint");

bool isConcealed(const QMimeData *data)
{
    if (!data)
        return false;
    const QStringList formats = data->formats();
    if (formats.contains(kConcealedType))
        return true;
    // The hint counts only with the value "secret"; trimming lets a trailing newline through. The
    // type above conceals by its presence alone.
    return formats.contains(kPasswordHintType) && data->data(kPasswordHintType).trimmed() == "secret";
}

QDateTime wholeSeconds(QDateTime time)
{
    // The file keeps whole seconds; the list in memory reads the same after a restart.
    time = time.toUTC();
    // Milliseconds left out of QTime are zero, so 14:03:27.850 becomes 14:03:27.000: cut, not
    // rounded.
    time.setTime(QTime(time.time().hour(), time.time().minute(), time.time().second()));
    return time;
}

} // namespace

// `save` is built on `file`, so `file` must stay declared first; it is then also destroyed last of
// the two.
struct ClipboardHistoryStore::Private {
    JsonStore file;
    CoalescedSave save;
    QTimer poll;
    QTimer retention;
    // True while m_folded holds one folded text per entry at the same index; false makes folded()
    // rebuild it.
    bool foldedValid = false;

    Private(StoreWriter &writer, const QString &path)
        : file(writer, JsonStore::FileOptions{path, QStringLiteral("histórico de clipboard"), JsonStore::WhenUnreadable::keep,
                                       JsonStore::Format::indented, StoreWriter::Folder::mustExist,
                                       QStringLiteral("Clipboard: arquivo ilegível, preservado sem reescrita (%1)")}),
          save(file, QStringLiteral("Falha ao salvar histórico de clipboard: %1"))
    {
    }
};

ClipboardHistoryStore::Services ClipboardHistoryStore::desktopServices(ConfigStore &config, StoreWriter &writer)
{
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    // Having no GUI counts as Wayland here, which makes the store unavailable, so startIfEnabled()
    // does not poll.
    const bool wayland =
        !gui || QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) || ActiveWindowApp::sessionIsWayland();
    // Shared, so that copies of the callback use one object and keep it alive.
    auto activeWindow = std::make_shared<ActiveWindowApp>();
    return Services{config, writer, gui ? QGuiApplication::clipboard() : nullptr,
                    [activeWindow] { return activeWindow->current(); }, {}, !wayland};
}

// Private takes its writer from m_services, so that member must be initialised before d. Polling
// does not begin here; startIfEnabled() does that.
ClipboardHistoryStore::ClipboardHistoryStore(const QString &filePath, Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), d(std::make_unique<Private>(m_services.writer, filePath))
{
    if (m_services.clipboard) {
        // XFixes tells every client of a new owner; each change counts once.
        connect(m_services.clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++m_changeCount;
        });
    }
    m_lastChangeCount = m_changeCount;
    d->poll.setInterval(kPollInterval);
    connect(&d->poll, &QTimer::timeout, this, &ClipboardHistoryStore::poll);
    // Retention also applies while the application runs for days.
    d->retention.setInterval(kRetentionSweep);
    // Runs on its own timer, so entries also expire while polling is stopped or paused.
    connect(&d->retention, &QTimer::timeout, this, [this] { pruneExpired(now()); });
    d->retention.start();
    load();
    pruneExpired(now());
}

ClipboardHistoryStore::~ClipboardHistoryStore()
{
    flush();
}

QDateTime ClipboardHistoryStore::now() const
{
    return m_services.clock ? m_services.clock() : QDateTime::currentDateTimeUtc();
}

bool ClipboardHistoryStore::isPolling() const
{
    return d->poll.isActive();
}

bool ClipboardHistoryStore::fileIsUnreadable() const
{
    return !d->file.isWritable();
}

QString ClipboardHistoryStore::filePath() const
{
    return d->file.path();
}

void ClipboardHistoryStore::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    // The poll timer keeps running during a pause; poll() returns early while this is set.
    m_paused = paused;
    Q_EMIT pausedChanged();
}

void ClipboardHistoryStore::setWorkspaceProvider(std::function<std::optional<QUuid>()> provider)
{
    m_workspaceProvider = std::move(provider);
}

void ClipboardHistoryStore::startIfEnabled()
{
    if (!m_services.config.get(Settings::clipboardHistoryEnabled) || !m_services.available) {
        stop();
        return;
    }
    // Returning before the counter is reset matters: a repeated call while running would otherwise
    // swallow a change the next tick has yet to read.
    if (d->poll.isActive())
        return;
    // What is on the clipboard now was copied before recording started.
    m_lastChangeCount = m_changeCount;
    d->poll.start();
    Q_EMIT pollingChanged();
}

void ClipboardHistoryStore::stop()
{
    if (!d->poll.isActive())
        return;
    d->poll.stop();
    Q_EMIT pollingChanged();
}

// However many changes fall between two ticks, only the text present at the tick is read: a
// counter gone from 5 to 8 gives one capture.
void ClipboardHistoryStore::poll()
{
    // The idle tick: one settings read, the pause and one counter.
    if (m_paused || m_changeCount == m_lastChangeCount || !m_services.config.get(Settings::clipboardHistoryEnabled))
        return;
    m_lastChangeCount = m_changeCount; // each change is consumed once, whatever follows
    if (!m_services.clipboard)
        return;
    const QMimeData *data = m_services.clipboard->mimeData(QClipboard::Clipboard);
    if (!data || isConcealed(data) || !data->hasText())
        return;
    const QString text = data->text();
    // A late notice of our own write (the clipboard still ours, same text) is no copy.
    if (m_services.clipboard->ownsClipboard() && !m_lastOwnText.isNull() && text == m_lastOwnText)
        return;
    // Asked at the tick, not at the moment of copying, so it is whatever the callback reports by
    // then.
    const std::optional<QString> source = m_services.sourceApp ? m_services.sourceApp() : std::nullopt;
    (void)capture(text, source, now());
}

// Returns the stored entry, or nullopt when the text is refused, in which case nothing is saved or
// signalled.
std::optional<ClipboardEntry> ClipboardHistoryStore::capture(const QString &text,
                                                             const std::optional<QString> &sourceApp,
                                                             const QDateTime &time)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Counted only when the UTF-16 length could be over the limit.
    if (trimmed.size() > kMaxCharacters && Graphemes::count(trimmed) > kMaxCharacters)
        return std::nullopt;
    if (sourceApp && AppIdentities::listContains(m_services.config.get(Settings::clipboardExcludedApps), *sourceApp))
        return std::nullopt;
    // One finding refuses the whole text; a redacted form is not stored instead.
    if (!SecretRedactor::redact(trimmed).kinds.isEmpty())
        return std::nullopt;
    // Pinned entries are skipped, so only the newest unpinned one blocks a repeat. Copying A, A
    // stores one entry; A, B, A stores three.
    const auto newestUnpinned =
        std::find_if(m_entries.cbegin(), m_entries.cend(), [](const ClipboardEntry &e) { return !e.isPinned; });
    if (newestUnpinned != m_entries.cend() && newestUnpinned->text == trimmed)
        return std::nullopt;

    ClipboardEntry entry{QUuid::createUuid(), trimmed, sourceApp, wholeSeconds(time), false,
                         m_workspaceProvider ? m_workspaceProvider() : std::nullopt};
    m_entries.prepend(entry);
    if (d->foldedValid)
        m_folded.prepend(TextFolding::fold(trimmed));
    // Before commit(), so the list that is saved and announced already respects the limit.
    trim();
    commit();
    return entry;
}

// Walks from the front, so the unpinned entries past the limit are those nearest the end; pinned
// ones neither count nor drop. Saving is left to the caller.
void ClipboardHistoryStore::trim()
{
    qsizetype unpinned = 0;
    QList<ClipboardEntry> kept;
    QList<QString> keptFolded;
    bool dropped = false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const ClipboardEntry &entry = m_entries.at(i);
        if (!entry.isPinned && ++unpinned > kMaxUnpinned) {
            dropped = true;
            continue;
        }
        kept.append(entry);
        if (d->foldedValid)
            keptFolded.append(m_folded.at(i));
    }
    if (!dropped)
        return;
    m_entries = std::move(kept);
    // With an invalid cache this is empty, which is harmless because folded() rebuilds before
    // reading.
    m_folded = std::move(keptFolded);
}

qint64 ClipboardHistoryStore::retentionHours() const
{
    // A setting of 0 or below acts as one hour.
    return std::clamp<qint64>(m_services.config.get(Settings::clipboardRetentionHours), 1, kMaxRetentionHours);
}

void ClipboardHistoryStore::pruneExpired(const QDateTime &time)
{
    // With 24 hours at noon the cutoff is noon the day before; an entry copied exactly then stays,
    // as the comparison is strict.
    const QDateTime cutoff = time.addSecs(-retentionHours() * 3600);
    bool removed = false;
    // Backwards, so a removal does not shift the indexes still to be visited.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (!m_entries.at(i).isPinned && m_entries.at(i).copiedAt < cutoff) {
            m_entries.removeAt(i);
            if (d->foldedValid)
                m_folded.removeAt(i);
            removed = true;
        }
    }
    // A sweep that finds nothing neither writes the file nor signals.
    if (removed)
        commit();
}

void ClipboardHistoryStore::togglePin(const QUuid &id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const ClipboardEntry &e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    // Text and position stay the same, so the folded list needs no change. An unpinned entry
    // becomes subject to the limit at the next capture and to expiry at the next sweep.
    it->isPinned = !it->isPinned;
    commit();
}

void ClipboardHistoryStore::remove(const QUuid &id)
{
    // Goes on after a match, since load() does not check that ids are unique.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).id == id) {
            m_entries.removeAt(i);
            if (d->foldedValid)
                m_folded.removeAt(i);
        }
    }
    commit();
}

void ClipboardHistoryStore::clearUnpinned()
{
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (!m_entries.at(i).isPinned) {
            m_entries.removeAt(i);
            if (d->foldedValid)
                m_folded.removeAt(i);
        }
    }
    commit();
}

void ClipboardHistoryStore::copyToClipboard(const QUuid &id)
{
    const auto it = std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const ClipboardEntry &e) { return e.id == id; });
    if (it != m_entries.cend())
        copyText(it->text);
}

void ClipboardHistoryStore::copyText(const QString &text)
{
    if (!m_services.clipboard)
        return;
    m_services.clipboard->clear(QClipboard::Clipboard);
    m_services.clipboard->setText(text, QClipboard::Clipboard);
    m_lastOwnText = text;
    // Taken after both calls above, so the changes they have already signalled count as seen. A
    // notice that arrives later is caught in poll() by comparing with m_lastOwnText.
    m_lastChangeCount = m_changeCount;
}

// Takes ownership of `data`: it is freed on the early returns, otherwise handed to the clipboard.
// Null or formatless data clears the clipboard.
void ClipboardHistoryStore::restoreOwn(QMimeData *data)
{
    std::unique_ptr<QMimeData> owned(data);
    if (!m_services.clipboard)
        return;
    if (!owned || owned->formats().isEmpty()) {
        m_services.clipboard->clear(QClipboard::Clipboard);
        return;
    }
    // Read before release() gives the object away. A null string, for data without text, switches
    // off the own-text comparison in poll().
    m_lastOwnText = owned->hasText() ? owned->text() : QString();
    m_services.clipboard->setMimeData(owned.release(), QClipboard::Clipboard);
    m_lastChangeCount = m_changeCount;
}

// Built whole at the first search that needs it, then kept in step by the methods that change the
// list. `index` must be valid in m_entries.
const QString &ClipboardHistoryStore::folded(qsizetype index) const
{
    if (!d->foldedValid) {
        m_folded.clear();
        m_folded.reserve(m_entries.size());
        for (const ClipboardEntry &entry : m_entries)
            m_folded.append(TextFolding::fold(entry.text));
        d->foldedValid = true;
    }
    return m_folded.at(index);
}

QList<ClipboardEntry> ClipboardHistoryStore::search(const QString &query, const std::optional<QUuid> &workspaceId) const
{
    // Folded like the entries, so both sides compare alike. A blank query matches every entry
    // without building the cache.
    const QString needle = TextFolding::fold(query).trimmed();
    QList<ClipboardEntry> found;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const ClipboardEntry &entry = m_entries.at(i);
        // Pinned entries show in every workspace; unpinned ones without a workspace are left out
        // once a filter is given.
        if (workspaceId && !entry.isPinned && entry.workspaceId != workspaceId)
            continue;
        if (needle.isEmpty() || folded(i).contains(needle))
            found.append(entry);
    }
    return found;
}

void ClipboardHistoryStore::load()
{
    const QDateTime loadedAt = wholeSeconds(now());
    d->file.load([this, &loadedAt](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isArray())
            return std::unexpected(QStringLiteral("o arquivo não contém uma lista"));
        // Filled aside and moved in only at the end, so one bad entry rejects the file without
        // leaving half a list.
        QList<ClipboardEntry> list;
        const QJsonArray array = doc.array();
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto entry = ClipboardEntry::fromJson(array.at(i), loadedAt);
            if (!entry)
                return std::unexpected(QStringLiteral("entrada %1: %2").arg(i).arg(entry.error()));
            list.append(*entry);
        }
        m_entries = std::move(list); // as stored: neither re-sorted nor trimmed
        return {};
    });
    d->foldedValid = false;
}

void ClipboardHistoryStore::commit()
{
    persist();
    Q_EMIT entriesChanged();
}

void ClipboardHistoryStore::persist()
{
    // Keeps an unreadable file from being overwritten; the history then lives in memory only.
    if (!d->file.isWritable())
        return;
    // The list is captured by value, so the JSON shows it as it was at this request, even if
    // entries change before it is built.
    d->save.request([entries = m_entries] {
        QJsonArray array;
        for (const ClipboardEntry &entry : entries)
            array.append(entry.toJson());
        return QJsonDocument(array);
    });
}

void ClipboardHistoryStore::flush()
{
    d->save.flush();
}

} // namespace orv

#include "moc_ClipboardHistoryStore.cpp"
