/*
 * Watches one path through inotify and reports changes after a quiet pause. The notifier drains
 * the queued events and starts two timers: one leads to the changed signal, the other to a check
 * of which file now bears the name. The watch belongs to an inode, not to a name, so the stored
 * inode and device decide whether it must be moved. Stopping drops the watch but keeps the
 * descriptor and its notifier for a later start.
 */
#include "editor/EditorFileWatcher.h"

#include "platform/DelayTimer.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {
constexpr int kDebounceMs = 150;
constexpr int kReopenMs = 200;
constexpr int kRetryMs = 500;
// IN_IGNORED is not requested here because the kernel delivers it unasked.
constexpr uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE;
} // namespace

// Both timers call back into the owner, which therefore has to outlive them; it holds this struct,
// so it does.
struct EditorFileWatcher::Private {
    Private(EditorFileWatcher *owner, TimerSource *timers)
        : debounce(owner, [owner] { owner->collapsed(); }, timers),
          reopen(owner, [owner] { owner->follow(); }, timers)
    {
    }

    QString path;
    int fd = -1;      // the one inotify descriptor, kept for the watcher's life
    int watch = -1;   // the watch on the current file, -1 when none
    dev_t device = 0;
    ino_t inode = 0;
    bool stopped = true;
    std::unique_ptr<QSocketNotifier> notifier;
    DelayTimer debounce;
    DelayTimer reopen;
};

EditorFileWatcher::EditorFileWatcher(const QString &path, QObject *parent, TimerSource *timers)
    : QObject(parent), d(std::make_unique<Private>(this, timers))
{
    d->path = path;
    d->debounce.setInterval(std::chrono::milliseconds(kDebounceMs));
}

// Checks again for a stop, so a late timer call emits nothing.
void EditorFileWatcher::collapsed()
{
    if (!d->stopped)
        Q_EMIT changed();
}

// Reached through the reopen timer, and starts that timer again itself while the file is absent or
// cannot be watched.
void EditorFileWatcher::follow()
{
    if (d->stopped)
        return;
    // Follow whatever file now bears the name; wait while there is none.
    struct stat st {};
    if (::stat(QFile::encodeName(d->path).constData(), &st) != 0) {
        if (d->watch >= 0) {
            inotify_rm_watch(d->fd, d->watch);
            d->watch = -1;
        }
        d->reopen.start(std::chrono::milliseconds(kRetryMs));
        return;
    }
    // Same inode on the same device: only attributes changed, and the present watch is still the
    // right one.
    if (d->watch >= 0 && st.st_ino == d->inode && st.st_dev == d->device)
        return;
    if (d->watch >= 0)
        inotify_rm_watch(d->fd, d->watch);
    d->watch = -1;
    const int wd = inotify_add_watch(d->fd, QFile::encodeName(d->path).constData(), kMask);
    if (wd >= 0) {
        d->watch = wd;
        d->inode = st.st_ino;
        d->device = st.st_dev;
    } else {
        // The file may have vanished between stat and this call, so it is tried again later.
        d->reopen.start(std::chrono::milliseconds(kRetryMs));
    }
}

EditorFileWatcher::~EditorFileWatcher()
{
    stop();
    if (d->fd >= 0)
        ::close(d->fd);
}

QString EditorFileWatcher::path() const
{
    return d->path;
}

// Also false after a start while no file bears the name.
bool EditorFileWatcher::isWatching() const
{
    return d->watch >= 0;
}

void EditorFileWatcher::start()
{
    d->stopped = false;
    if (d->fd < 0) {
        // Non-blocking, so the read loop below can empty the queue and then stop instead of
        // hanging the GUI thread.
        d->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (d->fd < 0)
            return;
        d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
        connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
            // The alignment is needed because the bytes are read in place as inotify_event
            // structures.
            alignas(struct inotify_event) char buffer[4096];
            bool follow = false, any = false;
            for (;;) {
                const ssize_t n = ::read(d->fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                for (ssize_t i = 0; i < n;) {
                    const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + i);
                    // Records vary in length: a fixed part of 16 bytes plus len bytes of name, so
                    // the step must include both.
                    i += ssize_t(sizeof(struct inotify_event) + event->len);
                    if (event->wd != d->watch)
                        continue; // a watch already replaced
                    any = true;
                    // A rename over the file or a delete: the name may now belong to
                    // another file (an atomic save). An attribute change may be the
                    // link count of a replaced file dropping.
                    if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_ATTRIB))
                        follow = true;
                    // The kernel has already dropped this watch, so its number must not be removed
                    // again.
                    if (event->mask & IN_IGNORED)
                        d->watch = -1;
                }
            }
            if (d->stopped || !any)
                return;
            d->debounce.start();
            // A running timer is left alone, so a steady stream of events cannot keep pushing the
            // check back.
            if (follow && !d->reopen.isActive())
                d->reopen.start(std::chrono::milliseconds(kReopenMs));
        });
    }
    if (d->watch >= 0)
        return;
    struct stat st {};
    if (::stat(QFile::encodeName(d->path).constData(), &st) != 0)
        return; // no file: silent, no retry
    const int wd = inotify_add_watch(d->fd, QFile::encodeName(d->path).constData(), kMask);
    if (wd >= 0) {
        d->watch = wd;
        d->inode = st.st_ino;
        d->device = st.st_dev;
    }
}

// May be called repeatedly. Events still queued are ignored afterwards, as their watch number no
// longer matches.
void EditorFileWatcher::stop()
{
    d->stopped = true;
    d->debounce.stop();
    d->reopen.stop();
    if (d->fd >= 0 && d->watch >= 0)
        inotify_rm_watch(d->fd, d->watch);
    d->watch = -1;
}

} // namespace orv

#include "moc_EditorFileWatcher.cpp"
