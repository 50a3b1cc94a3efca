/*
 * Takes shelf files through an export, a saved ZIP or a shared ZIP, with the slow steps on the
 * thread pool and their results handled on the GUI thread. Each operation starts with cancel(),
 * which makes the earlier one stale, then puts a new token in m_running and keeps its own
 * reference to it. A result that comes back checks that the coordinator still exists and that its
 * token is not cancelled before it changes the phase. While m_archive is set the coordinator must
 * remove the ZIP; clearing it passes that duty to the save job or to the list emptied at quit.
 */
#include "files/ShelfOperationCoordinator.h"

#include "files/BatchFileActions.h"
#include "files/FileNames.h"
#include "files/FileOperationCenter.h"
#include "platform/Cancellation.h"
#include "platform/DisplayFormat.h"
#include "platform/LocalizedStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

using Kind = ShelfOperationCoordinator::Phase::Kind;

ShelfOperationCoordinator::Phase shelfPhase(Kind kind, QString message = {})
{
    return {kind, std::move(message)};
}

// Shared ZIPs wait for the quit; the receiving program may still be reading them.
void keepSharedZipUntilQuit(const BatchFileActions::TemporaryArchive &archive)
{
    static QMutex lock;
    static QList<BatchFileActions::TemporaryArchive> kept;
    static bool hooked = false;
    QMutexLocker guard(&lock);
    kept.append(archive);
    // Connected once for the whole process; without an application object the hook waits for a
    // later call.
    if (!hooked && QCoreApplication::instance()) {
        hooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            QMutexLocker inner(&lock);
            for (const auto &a : std::as_const(kept))
                a.cleanup();
            kept.clear();
        });
    }
}

// Runs `work` on the pool and `done` on the GUI thread.
template <typename T>
void shelfInBackground(std::function<T()> work, std::function<void(T)> done)
{
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
        T result = work();
        // Posting to the application object makes `done` run in that object's thread. The
        // coordinator may be gone by then, so `done` has to hold a QPointer and test it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
    });
}

} // namespace

// One operation's cancellation: a newer operation or cancel() sets it.
struct ShelfOperationCoordinator::Running {
    // Shared by the coordinator and its jobs: after m_running is replaced, an old job still sees
    // its own cancelled token.
    CancellationToken token;
};

bool ShelfOperationCoordinator::Phase::isBusy() const
{
    return kind == Kind::preparing || kind == Kind::choosingDestination || kind == Kind::saving
           || kind == Kind::sharing;
}

QString ShelfOperationCoordinator::Phase::label() const
{
    switch (kind) {
    case Kind::idle:
        return {};
    case Kind::preparing:
        return localized("shelf.archive.preparing");
    case Kind::choosingDestination:
        return localized("shelf.archive.chooseDestination");
    case Kind::saving:
        return localized("shelf.archive.saving");
    case Kind::sharing:
        return localized("shelf.archive.sharing");
    case Kind::completed:
    case Kind::failed:
        return message;
    }
    return {};
}

ShelfOperationCoordinator::ShelfOperationCoordinator(FileOperationCenter &center, QObject *parent)
    : QObject(parent), m_center(center)
{
}

// A panel closed mid-way: the running ZIP build stops and its work folder goes.
ShelfOperationCoordinator::~ShelfOperationCoordinator()
{
    if (m_running)
        m_running->token.cancel();
    cleanupArchive();
}

void ShelfOperationCoordinator::setPhase(const Phase &phase)
{
    // Equal means the same kind and the same message, so two failures with different texts are
    // both announced.
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void ShelfOperationCoordinator::cleanupArchive()
{
    if (m_archive) {
        BatchFileActions::TemporaryArchive{m_archive->first, m_archive->second}.cleanup();
        m_archive.reset();
    }
}

void ShelfOperationCoordinator::cancel()
{
    if (m_running) {
        // Cancelling comes before letting go: the job holds the same token and drops its result
        // when it finds it set.
        m_running->token.cancel();
        m_running.reset();
    }
    cleanupArchive();
    setPhase({});
}

std::expected<QString, QString> ShelfOperationCoordinator::createPackageDirectory(const QString &name,
                                                                                  const QString &destination)
{
    const QString base = FileNames::sanitized(name);
    QString candidate = destination + u'/' + base;
    // exists() follows links and calls a dangling one missing, hence the second test. With “Fotos”
    // and “Fotos 2” taken the loop stops at “Fotos 3”; with everything up to “Fotos 100” taken it
    // ends there and the test below reports it.
    for (int n = 2; n <= 100 && (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()); ++n)
        candidate = destination + u'/' + base + u' ' + QString::number(n);
    if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
        return std::unexpected(u"Já existe um item chamado “%1”."_s.arg(QFileInfo(candidate).fileName()));
    // mkdir also fails when something took the name since the test, so a folder made by someone
    // else is not filled.
    if (!QDir().mkdir(candidate))
        return std::unexpected(u"Não foi possível criar a pasta “%1”."_s.arg(QFileInfo(candidate).fileName()));
    return candidate;
}

void ShelfOperationCoordinator::exportFiles(const QStringList &paths, const QString &packageName,
                                            const QString &destination, std::function<void(const QString &)> onQueued)
{
    cancel();
    if (paths.isEmpty()) {
        setPhase(shelfPhase(Kind::failed, localized("shelf.error.noAvailableItems")));
        return;
    }
    setPhase(shelfPhase(Kind::saving));
    auto running = std::make_shared<Running>();
    m_running = running;
    QPointer<ShelfOperationCoordinator> self(this);
    shelfInBackground<std::expected<QString, QString>>(
        [packageName, destination] { return createPackageDirectory(packageName, destination); },
        [self, running, paths, onQueued](std::expected<QString, QString> made) {
            if (!self || running->token.isCancelled())
                return;
            self->m_running.reset();
            if (!made) {
                self->setPhase(shelfPhase(Kind::failed, made.error()));
                return;
            }
            // Completed here means that the copy was queued, not that the files have arrived.
            self->m_center.enqueue(FileOperationKind::copy, paths, *made);
            self->setPhase(shelfPhase(
                Kind::completed, localized("shelf.export.queued.format").arg(DisplayFormat::integer(paths.size()))));
            if (onQueued)
                onQueued(*made);
        });
}

// Leaves m_running and m_archive set when it calls `completion`: the ZIP is still the
// coordinator's then, and `completion` must clear both once it passes the ZIP on.
void ShelfOperationCoordinator::startArchive(const QStringList &paths, const QString &baseName,
                                             std::function<void(const QString &, const QString &)> completion)
{
    cancel();
    if (paths.isEmpty()) {
        setPhase(shelfPhase(Kind::failed, localized("shelf.error.noAvailableItems")));
        return;
    }
    setPhase(shelfPhase(Kind::preparing));
    auto running = std::make_shared<Running>();
    m_running = running;
    QPointer<ShelfOperationCoordinator> self(this);
    const QString root = QDir::tempPath();
    using Built = BatchFileActions::Outcome<BatchFileActions::TemporaryArchive>;
    shelfInBackground<Built>(
        [paths, baseName, root, token = running->token] {
            return BatchFileActions::compressToTemporaryZip(paths, baseName, root, token);
        },
        [self, running, completion](Built built) {
            // At this point m_archive does not know the ZIP, so cancel() could not have removed it
            // and a stale result cleans up after itself.
            if (!self || running->token.isCancelled()) {
                // Nobody waits for it any more.
                if (built)
                    built->cleanup();
                return;
            }
            if (!built) {
                self->m_running.reset();
                if (built.error().kind != BatchFileActions::BatchError::Kind::cancelled)
                    self->setPhase(shelfPhase(Kind::failed, built.error().description()));
                return;
            }
            // Recorded before `completion` runs, so a cancel() or a closed panel during the
            // chooser finds the ZIP and removes it.
            self->m_archive = {built->filePath, built->workspacePath};
            completion(built->filePath, built->workspacePath);
        });
}

void ShelfOperationCoordinator::compressAndSave(const QStringList &paths, const QString &baseName,
                                                std::function<std::optional<QString>()> chooseDestination,
                                                std::function<void(const QString &)> onSaved)
{
    startArchive(paths, baseName, [this, chooseDestination, onSaved](const QString &zip, const QString &workspace) {
        setPhase(shelfPhase(Kind::choosingDestination));
        QPointer<ShelfOperationCoordinator> self(this);
        // A copy, because the chooser may run an event loop in which cancel() resets m_running or
        // another operation replaces it; the copy still shows whether this one was cancelled.
        const std::shared_ptr<Running> waiting = m_running;
        const std::optional<QString> folder = chooseDestination ? chooseDestination() : std::nullopt;
        // Gone or overtaken while the chooser was open: the ZIP was removed then.
        if (!self || !waiting || waiting->token.isCancelled())
            return;
        // No folder, or no chooser function at all, ends like a cancel: the ZIP goes and the phase
        // returns to idle.
        if (!folder) {
            m_running.reset();
            cleanupArchive();
            setPhase({});
            return;
        }
        setPhase(shelfPhase(Kind::saving));
        const std::shared_ptr<Running> running = m_running;
        // From here the job holds the archive by value: a cancel() during the copy must not delete
        // the ZIP being read.
        const BatchFileActions::TemporaryArchive archive{zip, workspace};
        // The copy runs to its end; the coordinator only forgets the archive.
        m_archive.reset();
        shelfInBackground<BatchFileActions::Outcome<QString>>(
            [archive, folder] { return BatchFileActions::saveTemporaryArchive(archive, *folder); },
            [self, running, archive, onSaved](BatchFileActions::Outcome<QString> saved) {
                // Comes before the checks below, since the coordinator no longer knows this ZIP: a
                // failed save has to remove it even if the panel is gone.
                if (!saved)
                    archive.cleanup();
                if (!self || (running && running->token.isCancelled()))
                    return;
                self->m_running.reset();
                if (!saved) {
                    self->setPhase(shelfPhase(Kind::failed, saved.error().description()));
                    return;
                }
                self->setPhase(shelfPhase(Kind::completed,
                                       localized("shelf.archive.saved.format").arg(QFileInfo(*saved).fileName())));
                if (onSaved)
                    onSaved(*saved);
            });
    });
}

void ShelfOperationCoordinator::compressAndShare(const QStringList &paths, const QString &baseName,
                                                 const ShareServices::Service &service)
{
    startArchive(paths, baseName, [this, service](const QString &zip, const QString &workspace) {
        setPhase(shelfPhase(Kind::sharing));
        // With both members cleared, a later cancel() or the destructor leaves the shared ZIP
        // alone.
        m_running.reset();
        const BatchFileActions::TemporaryArchive archive{zip, workspace};
        m_archive.reset();
        const auto shared = ShareServices::perform(service, {zip});
        if (!shared) {
            // Nobody received the ZIP, so it need not wait for the quit.
            archive.cleanup();
            setPhase(shelfPhase(Kind::failed, shared.error()));
            return;
        }
        keepSharedZipUntilQuit(archive);
        setPhase(shelfPhase(Kind::completed, localized("shelf.archive.shared")));
    });
}

} // namespace orv

#include "moc_ShelfOperationCoordinator.cpp"
