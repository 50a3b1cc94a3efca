#include "config/StoreWriter.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QPromise>
#include <QThreadPool>

#include <mutex>

#include <sys/stat.h>

namespace orv {

struct StoreWriter::Private {
    StoreWriter *q = nullptr;

    struct Pending {
        QByteArray bytes;
        quint64 ticket = 0;
    };
    mutable std::mutex lock; // guards `pending` and `ticket`
    QHash<QString, Pending> pending;
    quint64 ticket = 0;
    QSet<QString> kept;       // files already announced by fileKept()
    QList<Error> keptNotices; // what was announced, in order

    // Touched only by the worker: what each file held after our last write or check,
    // with the file's stamp then, so an unchanged write costs a stat instead of a read
    // and a sync, and a file someone else changed meanwhile is read again.
    struct Stamp {
        qint64 inode = -1;
        qint64 size = -1;
        qint64 modifiedNs = -1;
        bool operator==(const Stamp &) const = default;
    };
    struct Known {
        QByteArray bytes;
        Stamp stamp;
    };
    QHash<QString, Known> onDisk;

    static Stamp stampOf(const QString &path);
    bool alreadyHolds(const QString &path, const QByteArray &bytes);

    // One thread: the queue is the order of the writes.
    QThreadPool worker;

    Result<void> run(const QString &path, quint64 ticket, Folder folder);
    void report(const QString &path, const Error &error);
};

namespace {
Error writeError(const QString &path, const QString &reason)
{
    const QString name = QFileInfo(path).fileName();
    return Error::of(QStringLiteral("Não foi possível salvar %1: %2. O arquivo anterior foi mantido; a alteração vale "
                                    "só até fechar o OrvaneTerm.")
                         .arg(name, reason),
                     reason);
}
} // namespace

StoreWriter::Private::Stamp StoreWriter::Private::stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool StoreWriter::Private::alreadyHolds(const QString &path, const QByteArray &bytes)
{
    const Stamp now = stampOf(path);
    if (now.inode < 0) {
        onDisk.remove(path);
        return false;
    }
    const auto known = onDisk.constFind(path);
    if (known != onDisk.cend() && known->stamp == now)
        return known->bytes == bytes;
    auto current = readWholeFile(path);
    if (!current) {
        onDisk.remove(path);
        return false;
    }
    const bool same = *current == bytes;
    onDisk.insert(path, Known{std::move(*current), now});
    return same;
}

Result<void> StoreWriter::Private::run(const QString &path, quint64 mine, Folder folder)
{
    QByteArray bytes;
    {
        std::lock_guard guard(lock);
        const auto it = pending.constFind(path);
        if (it == pending.cend() || it->ticket != mine)
            return {}; // a newer write of the file carries the content
        bytes = it->bytes;
    }
    auto done = [&] {
        std::lock_guard guard(lock);
        const auto it = pending.constFind(path);
        if (it != pending.cend() && it->ticket == mine)
            pending.erase(it);
    };

    if (alreadyHolds(path, bytes)) {
        done();
        return {};
    }

    if (folder == Folder::create) {
        const QString directory = QFileInfo(path).absolutePath();
        if (!QFileInfo(directory).isDir() && !AppPaths::ensurePrivateDirectory(directory)) {
            onDisk.remove(path);
            done();
            return std::unexpected(writeError(path, QStringLiteral("a pasta não pôde ser criada")));
        }
    }
    auto written = writeFileAtomically(path, bytes);
    done();
    if (!written) {
        onDisk.remove(path);
        return std::unexpected(writeError(path, written.error()));
    }
    onDisk.insert(path, Known{bytes, stampOf(path)});
    return {};
}

// A lost write is lost data: the change is gone at the next start.
void StoreWriter::Private::report(const QString &path, const Error &error)
{
    qCCritical(OrvLog::config, "Failed to save %s: %s", qUtf8Printable(QFileInfo(path).fileName()),
               qUtf8Printable(error.detail));
    // At exit there is no event loop left to carry the notice; the log has it.
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown())
        return;
    QMetaObject::invokeMethod(
        q, [q = q, error] { Q_EMIT q->writeFailed(error); }, Qt::QueuedConnection);
}

StoreWriter::StoreWriter(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->worker.setMaxThreadCount(1);
    // writeFailed() is delivered through this object's event loop: that of the GUI
    // thread, even when a worker happens to make the shared writer first.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

StoreWriter::~StoreWriter()
{
    flush();
}

QFuture<Result<void>> StoreWriter::write(const QString &path, const QByteArray &bytes, Folder folder)
{
    quint64 ticket = 0;
    {
        std::lock_guard guard(d->lock);
        ticket = ++d->ticket;
        d->pending.insert(path, Private::Pending{bytes, ticket});
    }
    auto promise = std::make_shared<QPromise<Result<void>>>();
    QFuture<Result<void>> future = promise->future();
    promise->start();
    d->worker.start([p = d.get(), promise, path, ticket, folder] {
        Result<void> result = p->run(path, ticket, folder);
        if (!result)
            p->report(path, result.error());
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

std::optional<QByteArray> StoreWriter::pending(const QString &path) const
{
    std::lock_guard guard(d->lock);
    const auto it = d->pending.constFind(path);
    if (it == d->pending.cend())
        return std::nullopt;
    return it->bytes;
}

std::expected<QByteArray, QString> StoreWriter::read(const QString &path) const
{
    if (auto bytes = pending(path))
        return *bytes;
    return readWholeFile(path);
}

bool StoreWriter::exists(const QString &path) const
{
    return pending(path).has_value() || QFileInfo::exists(path);
}

void StoreWriter::flush()
{
    d->worker.waitForDone();
}

void StoreWriter::reportKept(const QString &path, const Error &notice)
{
    {
        std::lock_guard guard(d->lock);
        if (d->kept.contains(path))
            return;
        d->kept.insert(path);
        d->keptNotices.append(notice);
    }
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown())
        return;
    QMetaObject::invokeMethod(
        this, [this, notice] { Q_EMIT fileKept(notice); }, Qt::QueuedConnection);
}

QList<Error> StoreWriter::keptNotices() const
{
    std::lock_guard guard(d->lock);
    return d->keptNotices;
}

void StoreWriter::reportWriteFailure(const QString &path, const QString &reason)
{
    d->report(path, writeError(path, reason));
}

} // namespace orv

#include "moc_StoreWriter.cpp"
