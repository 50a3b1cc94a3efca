/*
 * Keeps each terminal tab's command blocks in a JSON file of its own, read and written on a
 * one-thread pool. The public methods only pack their arguments into a lambda and queue it; the
 * work happens in Private, where loads and saves share two sets of tab ids that record which files
 * may be replaced. A save consults those sets and, for a file not seen yet, reads it before
 * writing over it. Since only that one thread touches the sets, they need no lock.
 */
#include "terminal/TerminalBlockArchive.h"

#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <type_traits>

namespace orv {

struct TerminalBlockArchive::Private {
    explicit Private(StoreWriter &writer) : writer(writer) {}

    StoreWriter &writer;
    QString directory;

    // Touched only by the worker (one thread at a time, in queue order).
    QSet<QUuid> unreadable; // files kept as they are for the rest of the run
    QSet<QUuid> checked;    // files known to be ours to replace: read fine, missing or written

    // One thread: the queue is the serialisation and keeps every caller's order.
    QThreadPool worker;

    QString fileOf(const QUuid &tabId) const { return directory + u'/' + uuidText(tabId) + u".json"; }

    // QPromise can only be moved, so a shared pointer holds it and the queued lambda stays
    // copyable. The future is taken before the work is queued, and the caller gets it back at
    // once.
    template <typename T, typename Fn>
    QFuture<T> enqueue(Fn fn)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        worker.start([promise, fn = std::move(fn)]() mutable {
            // A void call has no value to hand to addResult(), so this has to be settled at
            // compile time.
            if constexpr (std::is_void_v<T>)
                fn();
            else
                promise->addResult(fn());
            promise->finish();
        });
        return future;
    }

    void markUnreadable(const QUuid &tabId)
    {
        qCWarning(OrvLog::persistence, "Blocks da aba %s ilegíveis; arquivo preservado",
                   qUtf8Printable(uuidText(tabId)));
        unreadable.insert(tabId);
        checked.remove(tabId);
    }

    // Empty for a missing file; nothing for one that exists but cannot be read or
    // decoded (logged and remembered).
    std::optional<QList<TerminalBlock>> read(const QUuid &tabId)
    {
        const QString path = fileOf(tabId);
        const QFileInfo info(path);
        if (!info.exists()) {
            // A tab marked unreadable earlier in the run stays so even when its file has since
            // vanished; it must not enter both sets.
            if (!unreadable.contains(tabId))
                checked.insert(tabId);
            return QList<TerminalBlock>{};
        }
        auto bytes = readWholeFile(path);
        if (!bytes) {
            markUnreadable(tabId);
            return std::nullopt;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
        // Valid JSON that is not an array is refused too, and so is a file of zero bytes: that one
        // counts as unreadable, not as a tab without blocks.
        if (error.error != QJsonParseError::NoError || !doc.isArray()) {
            markUnreadable(tabId);
            return std::nullopt;
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<TerminalBlock> blocks;
        const QJsonArray array = doc.array();
        blocks.reserve(array.size());
        for (const QJsonValue &element : array) {
            auto block = TerminalBlock::fromJson(element, tabId, now);
            // One element that does not decode gives up the whole file, since saving only the
            // others later would erase it.
            if (!block) {
                markUnreadable(tabId);
                return std::nullopt;
            }
            blocks.append(std::move(*block));
        }
        if (!unreadable.contains(tabId))
            checked.insert(tabId);
        return blocks;
    }

    // Makes an unreadable file look like a missing one. save() calls read() itself because it
    // needs the difference.
    QList<TerminalBlock> load(const QUuid &tabId) { return read(tabId).value_or(QList<TerminalBlock>{}); }

    void save(const QList<TerminalBlock> &blocks, const QUuid &tabId)
    {
        if (unreadable.contains(tabId))
            return;
        // A file this run has not read yet is checked first: one that cannot be read
        // is the user's to recover, not ours to replace.
        if (!checked.contains(tabId) && !read(tabId))
            return;
        QJsonArray array;
        // With 520 blocks this starts at 20 and writes 20 to 519; with 30 the difference is -470
        // and is raised to 0.
        const qsizetype first = std::max<qsizetype>(0, blocks.size() - kMaxBlocksPerFile);
        for (qsizetype i = first; i < blocks.size(); ++i)
            array.append(blocks[i].toJson());
        const QString path = fileOf(tabId);
        if (auto written = writeFileAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact)); written)
            checked.insert(tabId);
        else
            writer.reportWriteFailure(path, written.error()); // logged and shown in the window
    }

    QList<TerminalBlock> loadAll(qsizetype limitPerTab)
    {
        QList<TerminalBlock> all;
        const QDir dir(directory);
        if (!dir.exists())
            return all;
        // Sorting by name gives a fixed order of files, which the stable sort below keeps for
        // blocks with equal start times.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.suffix() != u"json")
                continue;
            const auto tabId = parseUuid(entry.completeBaseName());
            if (!tabId)
                continue;
            const QList<TerminalBlock> blocks = load(*tabId);
            // A limit of 3 on 10 blocks keeps 3 and slices from 7. A limit of 50 is lowered to 10
            // and a negative one raised to 0, so the start stays within the list.
            const qsizetype keep = std::clamp<qsizetype>(limitPerTab, 0, blocks.size());
            all.append(blocks.sliced(blocks.size() - keep));
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const TerminalBlock &a, const TerminalBlock &b) { return a.startedAt < b.startedAt; });
        return all;
    }
};

TerminalBlockArchive::TerminalBlockArchive(const QString &directory, StoreWriter &writer)
    : d(std::make_unique<Private>(writer))
{
    d->directory = directory;
    AppPaths::ensurePrivateDirectory(d->directory);
    // Must be set before anything is queued: with more threads, operations could overlap and
    // change the two sets at the same time.
    d->worker.setMaxThreadCount(1);
}

TerminalBlockArchive::~TerminalBlockArchive()
{
    // The queued lambdas hold a bare pointer to Private, so they have to run out before it is
    // destroyed.
    d->worker.waitForDone();
}

QString TerminalBlockArchive::directory() const
{
    return d->directory;
}

QFuture<void> TerminalBlockArchive::save(QList<TerminalBlock> blocks, const QUuid &tabId)
{
    // The lambda owns its list, so the caller may go on changing its own while the save waits in
    // the queue.
    return d->enqueue<void>([p = d.get(), blocks = std::move(blocks), tabId] { p->save(blocks, tabId); });
}

QFuture<QList<TerminalBlock>> TerminalBlockArchive::load(const QUuid &tabId)
{
    return d->enqueue<QList<TerminalBlock>>([p = d.get(), tabId] { return p->load(tabId); });
}

QFuture<QList<TerminalBlock>> TerminalBlockArchive::loadAll(qsizetype limitPerTab)
{
    return d->enqueue<QList<TerminalBlock>>([p = d.get(), limitPerTab] { return p->loadAll(limitPerTab); });
}

} // namespace orv
