#include "files/FileItemProvider.h"

#include "files/ArchiveService.h"
#include "files/FileNames.h"
#include "files/FileTags.h"
#include "platform/DelayTimer.h"
#include "platform/SystemErrorText.h"
#include "utils/SafeFileOps.h"
#include "utils/Trash.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// Listings of every pane share a small pool, so a slow disk cannot take every thread.
QThreadPool &listingPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// "." and "..", and hidden names unless they are shown.
bool skippedEntry(const char *n, bool showHidden)
{
    return n[0] == '.' && (!showHidden || n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

std::expected<QStringList, QString> entryNames(const QString &folder, bool showHidden)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::unexpected(systemErrorText(errno));
    QStringList names;
    while (dirent *entry = ::readdir(dir)) {
        const char *n = entry->d_name;
        if (skippedEntry(n, showHidden))
            continue;
        names.append(QFile::decodeName(n));
    }
    ::closedir(dir);
    return names;
}

// A listed folder kept open: its entries' details are read relative to it, by the
// names exactly as listed (raw bytes, one buffer), in the order of the items.
struct ListedFolder {
    int fd = -1;
    std::string names;                  // each name followed by a NUL
    std::vector<quint32> nameOfItem;    // offset into `names`, per item

    explicit ListedFolder(int f) : fd(f) {}
    ListedFolder(const ListedFolder &) = delete;
    ListedFolder &operator=(const ListedFolder &) = delete;
    ~ListedFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Listing {
    std::expected<QList<FileItem>, QString> items;
    // Set when the items carry names and kinds only: sizes, dates and tags follow.
    std::shared_ptr<ListedFolder> detailsFrom;
    bool watchAsked = false;
    bool watched = false;
};

// An inotify descriptor shared by the GUI thread, which reads its events, and the
// listing that adds the folder's watch to it.
struct InotifyFd {
    int fd = -1;
    explicit InotifyFd(int f) : fd(f) {}
    InotifyFd(const InotifyFd &) = delete;
    InotifyFd &operator=(const InotifyFd &) = delete;
    ~InotifyFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Entries created, removed, renamed or changed in their attributes, and the folder
// itself removed or moved.
constexpr uint32_t kFolderEvents = IN_ATTRIB | IN_MOVE | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

constexpr qsizetype kChunk = 4096;

bool needsDetailsToSort(FileSortField field)
{
    return field == FileSortField::size || field == FileSortField::modified || field == FileSortField::created;
}

// Runs `work` over [begin, end) ranges of `count`; several threads for a big folder.
template <class Work>
void inChunks(qsizetype count, Work work)
{
    QList<qsizetype> starts;
    for (qsizetype begin = 0; begin < count; begin += kChunk)
        starts.append(begin);
    const auto run = [&](qsizetype begin) { work(begin, std::min(begin + kChunk, count)); };
    if (starts.size() > 1)
        QtConcurrent::blockingMap(&listingWorkers(), starts, run);
    else if (!starts.isEmpty())
        run(0);
}

// Fills sizes, dates and tags (a few system calls an entry). Stops early when
// `cancelled` turns true.
void readDetails(QList<FileItem> &items, const ListedFolder &folder, const std::atomic_bool &cancelled)
{
    FileItem *out = items.data();
    inChunks(items.size(), [&](qsizetype begin, qsizetype end) {
        if (cancelled.load(std::memory_order_relaxed))
            return;
        for (qsizetype i = begin; i < end; ++i)
            out[i].readDetails(folder.fd, folder.names.data() + folder.nameOfItem[size_t(i)]);
    });
}

// A big list's pages are asked for in one go (huge pages where the system allows):
// faulting in 24 MB a page at a time costs more than building the items.
void prepareMemory(void *start, size_t bytes)
{
    constexpr uintptr_t huge = 2u << 20;
    if (bytes < 2 * huge)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    // A huge page at a time: one call for the whole range would hold the address space
    // lock long enough to stall the allocations of the threads decoding beside it.
    const uintptr_t last = reinterpret_cast<uintptr_t>(start) + bytes;
    for (uintptr_t page = reinterpret_cast<uintptr_t>(start) & ~uintptr_t(4095); page < last;) {
        const uintptr_t next = std::min(last, (page + huge) & ~(huge - 1));
        ::madvise(reinterpret_cast<void *>(page), next - page, MADV_POPULATE_WRITE);
        page = next;
    }
}

// `count` default items, their pages already in place.
QList<FileItem> newItemList(qsizetype count)
{
    QList<FileItem> items;
    items.reserve(count);
    prepareMemory(items.data(), size_t(count) * sizeof(FileItem));
    items.resize(count);
    return items;
}

// The sort entries of a listing, made by the decoding chunks themselves: constructing
// them on the reading thread would fault their fresh pages in there, one at a time.
class SortEntries {
public:
    SortEntries() = default;
    SortEntries(const SortEntries &) = delete;
    SortEntries &operator=(const SortEntries &) = delete;
    ~SortEntries() { clear(); }

    void reserve(size_t capacity)
    {
        clear();
        m_data = std::allocator<FileSortEntry>().allocate(capacity);
        m_capacity = capacity;
    }
    // Room for `count`, keeping the first `made` entries (made, not yet constructed
    // beyond them).
    void grow(size_t count, size_t made)
    {
        if (count <= m_capacity)
            return;
        FileSortEntry *more = std::allocator<FileSortEntry>().allocate(count);
        std::uninitialized_move_n(m_data, made, more);
        std::destroy_n(m_data, made);
        if (m_data)
            std::allocator<FileSortEntry>().deallocate(m_data, m_capacity);
        m_data = more;
        m_capacity = count;
    }
    size_t capacity() const { return m_capacity; }
    // Constructs entry `i`; each is made once, before anything reads it.
    FileSortEntry &make(size_t i) { return *::new (static_cast<void *>(m_data + i)) FileSortEntry; }
    // From here on the first `count` entries exist and are destroyed with the list.
    void madeUpTo(size_t count) { m_made = count; }
    std::span<FileSortEntry> all() { return {m_data, m_made}; }

private:
    void clear()
    {
        if (!m_data)
            return;
        std::destroy_n(m_data, m_made);
        std::allocator<FileSortEntry>().deallocate(m_data, m_capacity);
        m_data = nullptr;
        m_capacity = m_made = 0;
    }

    FileSortEntry *m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_made = 0;
};

struct RawEntry {
    quint32 name = 0; // offset into ListedFolder::names
    quint32 length = 0;
    FileItemType type = FileItemType::file;
    bool isDirectory = false;
};

// One pass over the folder's entries keeps their raw names and kinds (the kind from
// the listing itself; a stat only where the file system gives none, and for links,
// whose target decides whether they open as folders). Decoding, extensions, the order
// and the items follow in chunks on several threads; the item list is built once, at
// its final size and in its final order.
Listing readFolder(const QString &folder, bool showHidden, FileSortField field, FileSortOrder sortOrder,
                   const std::shared_ptr<std::atomic_bool> &cancelled)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Listing{std::unexpected(systemErrorText(errno)), {}};
    auto listed = std::make_shared<ListedFolder>(fd);
    const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listFd >= 0)
            ::close(listFd);
        return Listing{std::unexpected(systemErrorText(error)), {}};
    }
    // Names are decoded a chunk at a time while the listing goes on: reading a big
    // folder is mostly the file system's own work, and the threads would idle meanwhile.
    // That needs buffers that do not move while a chunk is read, so they are reserved
    // from the folder's size (an upper bound of its names on the usual file systems);
    // a folder that outgrows them finishes its listing first and decodes after.
    std::vector<RawEntry> raw;
    SortEntries entries;
    struct stat folderStat {};
    if (::fstat(fd, &folderStat) == 0 && folderStat.st_size > 0) {
        const auto bytes = size_t(std::min<off_t>(folderStat.st_size, off_t(64) << 20));
        listed->names.reserve(bytes);
        raw.reserve(bytes / 16);
        entries.reserve(bytes / 16);
    }
    const auto decode = [&](qsizetype begin, qsizetype end) {
        // A folder's names mostly share a few extensions: equal ones share one string
        // instead of costing an allocation (and fresh memory) each.
        QString lastExtension;
        QString lastLowered;
        for (qsizetype i = begin; i < end; ++i) {
            const RawEntry &e = raw[size_t(i)];
            FileSortEntry &out = entries.make(size_t(i));
            // File names are bytes; the system's 8-bit encoding here is UTF-8.
            out.name = QString::fromUtf8(listed->names.data() + e.name, qsizetype(e.length));
            const qsizetype dot = out.name.lastIndexOf(u'.');
            if (dot >= 0 && dot < out.name.size() - 1) { // as FileNames::pathExtension
                const QStringView extension = QStringView(out.name).sliced(dot + 1);
                if (extension != lastExtension) {
                    lastExtension = extension.toString();
                    lastLowered = lastExtension.toLower();
                }
                out.fileExtension = lastLowered;
            }
            out.fileType = e.type == FileItemType::file && out.fileExtension == u"desktop" ? FileItemType::app : e.type;
        }
    };
    std::vector<QFuture<void>> decoding;
    bool decodingAlong = true;
    size_t decoded = 0;
    const auto stopDecodingAlong = [&] {
        for (QFuture<void> &chunk : decoding)
            chunk.waitForFinished();
        decodingAlong = false;
    };
    while (dirent *entry = ::readdir(dir)) {
        const char *n = entry->d_name;
        if (skippedEntry(n, showHidden))
            continue;
        RawEntry e;
        e.name = quint32(listed->names.size());
        e.length = quint32(std::strlen(n));
        if (decodingAlong && (raw.size() == raw.capacity() || raw.size() == entries.capacity() ||
                              listed->names.size() + e.length + 1 > listed->names.capacity()))
            stopDecodingAlong();
        listed->names.append(n, e.length + 1);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_LNK) {
            struct stat target {};
            e.type = FileItemType::symlink;
            e.isDirectory = ::fstatat(fd, n, &target, 0) == 0 && S_ISDIR(target.st_mode);
        } else if (type == DT_DIR) {
            e.type = FileItemType::folder;
            e.isDirectory = true;
        }
        raw.push_back(e);
        if (decodingAlong && raw.size() - decoded == size_t(kChunk)) {
            decoding.push_back(QtConcurrent::run(&listingWorkers(), decode, qsizetype(decoded), qsizetype(raw.size())));
            decoded = raw.size();
        }
    }
    ::closedir(dir);
    if (decodingAlong)
        stopDecodingAlong();

    const auto count = qsizetype(raw.size());
    // The item list's memory is made ready beside the decoding and the sort: fresh pages
    // cost far more than building the items, and they need nothing but the count.
    QFuture<QList<FileItem>> preparedItems;
    if (count > kChunk)
        preparedItems = QtConcurrent::run(&listingWorkers(), newItemList, count);
    entries.grow(raw.size(), decoded); // only when the reserve was outgrown
    inChunks(count - qsizetype(decoded), [&](qsizetype begin, qsizetype end) {
        decode(qsizetype(decoded) + begin, qsizetype(decoded) + end);
    });
    entries.madeUpTo(raw.size());
    // A big folder shows its names first when the order does not depend on the details.
    const bool namesFirst = count >= FileItemProvider::kDetailsLaterFrom && !needsDetailsToSort(field);
    std::vector<qsizetype> order;
    if (namesFirst) {
        order = sortedEntryOrder(entries.all(), field, sortOrder);
    } else {
        order.resize(raw.size());
        std::iota(order.begin(), order.end(), 0);
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QList<FileItem> items = preparedItems.isValid() ? preparedItems.takeResult() : newItemList(count);
    listed->nameOfItem.resize(raw.size());
    FileItem *out = items.data();
    inChunks(count, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const size_t from = size_t(order[size_t(i)]);
            FileSortEntry &entry = entries.all()[from];
            FileItem &item = out[i];
            item.path = prefix + entry.name;
            item.id = item.path;
            item.isHidden = entry.name.startsWith(u'.');
            item.name = std::move(entry.name);
            item.fileExtension = std::move(entry.fileExtension);
            item.fileType = entry.fileType;
            item.isDirectory = raw[from].isDirectory;
            listed->nameOfItem[size_t(i)] = raw[from].name;
        }
    });
    if (namesFirst)
        return Listing{std::move(items), std::move(listed)};
    readDetails(items, *listed, *cancelled);
    sortFileItems(items, field, sortOrder);
    return Listing{std::move(items), {}};
}

// The folder's watch is added here, on the listing thread, and before the read: for a
// big folder the kernel marks every cached entry of it while adding a watch
// (milliseconds), and a change made during the read is not missed.
Listing listFolder(const QString &folder, bool showHidden, FileSortField field, FileSortOrder sortOrder,
                   std::shared_ptr<std::atomic_bool> cancelled, std::shared_ptr<InotifyFd> watch)
{
    const bool watched =
        watch && ::inotify_add_watch(watch->fd, QFile::encodeName(folder).constData(), kFolderEvents) >= 0;
    Listing listing = readFolder(folder, showHidden, field, sortOrder, cancelled);
    listing.watchAsked = watch != nullptr;
    listing.watched = watched;
    return listing;
}

Error plain(const QString &message)
{
    return Error::of(message);
}

} // namespace

struct FileItemProvider::Private {
    Private(FileItemProvider *owner, TimerSource *timers)
        : debounce(owner, [owner] { owner->load(); }, timers),
          poll(owner, [owner] { owner->refreshIfChanged(); }, timers)
    {
    }

    QList<FileItem> items;
    QString currentPath;
    bool isLoading = false;
    std::optional<QString> error;
    std::optional<ArchiveLocation> archiveLocation;
    QList<ArchiveEntry> archiveEntriesCache;
    quint64 generation = 0;        // folder listings and archive listings
    quint64 pollGeneration = 0;
    quint64 sortGeneration = 0;    // sortItems() calls, so late details keep the order asked for
    quint64 detailsGeneration = 0;
    bool fillingDetails = false;
    std::shared_ptr<std::atomic_bool> cancelDetails = std::make_shared<std::atomic_bool>(false);
    // Members are destroyed bottom-up: the notifier goes before the descriptor it reads.
    std::shared_ptr<InotifyFd> watchFd;
    std::unique_ptr<QSocketNotifier> watchNotifier;
    QString watchedPath;
    bool watchConfirmed = false; // a listing added the watch
    DelayTimer debounce;
    DelayTimer poll;
};

QStringList &FileItemProvider::clipboardPaths()
{
    static QStringList paths;
    return paths;
}

FileItemProvider::ClipboardOperation &FileItemProvider::clipboardOperation()
{
    static ClipboardOperation operation = ClipboardOperation::copy;
    return operation;
}

FileItemProvider::FileItemProvider(const QString &path, QObject *parent, TimerSource *timers)
    : QObject(parent), d(std::make_unique<Private>(this, timers))
{
    d->currentPath = path;
    d->debounce.setInterval(std::chrono::milliseconds(kReloadDebounceMs));
    d->poll.setInterval(std::chrono::milliseconds(kPollIntervalMs));
    d->poll.setRepeating(true);
}

FileItemProvider::~FileItemProvider()
{
    d->cancelDetails->store(true);
    stopWatching();
    releaseItems(std::move(d->items));
}

QList<FileItem> FileItemProvider::items() const { return d->items; }
QString FileItemProvider::currentPath() const { return d->currentPath; }
bool FileItemProvider::isLoading() const { return d->isLoading; }
bool FileItemProvider::isFillingDetails() const { return d->fillingDetails; }
std::optional<QString> FileItemProvider::error() const { return d->error; }
std::optional<ArchiveLocation> FileItemProvider::archiveLocation() const { return d->archiveLocation; }
bool FileItemProvider::isWatching() const { return d->watchNotifier != nullptr; }

void FileItemProvider::setLoading(bool loading)
{
    if (d->isLoading == loading)
        return;
    d->isLoading = loading;
    Q_EMIT loadingChanged();
}

void FileItemProvider::setError(std::optional<QString> error)
{
    if (d->error == error)
        return;
    d->error = std::move(error);
    Q_EMIT errorChanged();
}

void FileItemProvider::stopDetails()
{
    d->cancelDetails->store(true);
    d->cancelDetails = std::make_shared<std::atomic_bool>(false);
    d->fillingDetails = false;
    ++d->detailsGeneration;
}

void FileItemProvider::load()
{
    stopDetails();
    if (d->archiveLocation) {
        rebuildArchiveItems();
        return;
    }
    setLoading(true);
    setError(std::nullopt);
    const quint64 generation = ++d->generation;
    const QString folder = d->currentPath;
    auto *watcher = new QFutureWatcher<Listing>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, folder] {
        watcher->deleteLater();
        if (generation != d->generation)
            return; // a newer listing or an archive went out since
        Listing listing = watcher->result();
        if (listing.watchAsked && folder == d->watchedPath) {
            d->watchConfirmed = listing.watched;
            if (!listing.watched)
                stopWatching(); // cannot be watched: listing works, nothing follows it
        }
        const bool detailsFollow = listing.items && listing.detailsFrom;
        if (!listing.items) {
            setError(listing.items.error());
            releaseItems(std::exchange(d->items, {}));
            Q_EMIT itemsChanged();
        } else {
            releaseItems(std::exchange(d->items, std::move(*listing.items)));
            d->fillingDetails = listing.detailsFrom != nullptr;
            // Before anyone sees the items: the details are read in this order, and a
            // sort asked for from now on is applied to them again when they arrive.
            if (listing.detailsFrom)
                fillDetails(std::move(listing.detailsFrom));
            Q_EMIT itemsChanged();
            if (folder == d->currentPath && isWatching())
                d->poll.start();
        }
        setLoading(false);
        if (!detailsFollow)
            Q_EMIT loadFinished();
    });
    watcher->setFuture(QtConcurrent::run(&listingPool(), listFolder, folder, showHidden, sortField, sortOrder,
                                         d->cancelDetails, std::static_pointer_cast<InotifyFd>(startWatching())));
}

void FileItemProvider::fillDetails(std::shared_ptr<void> folder)
{
    const quint64 generation = d->detailsGeneration;
    const auto listed = std::static_pointer_cast<ListedFolder>(folder);
    const quint64 sortGeneration = d->sortGeneration;
    const std::shared_ptr<std::atomic_bool> cancelled = d->cancelDetails;
    auto *watcher = new QFutureWatcher<QList<FileItem>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, sortGeneration] {
        watcher->deleteLater();
        if (generation != d->detailsGeneration)
            return; // listed again, or an archive took the items' place
        releaseItems(std::exchange(d->items, watcher->result()));
        if (sortGeneration != d->sortGeneration)
            sortFileItems(d->items, sortField, sortOrder);
        d->fillingDetails = false;
        Q_EMIT itemsChanged();
        Q_EMIT loadFinished();
    });
    watcher->setFuture(QtConcurrent::run(&listingPool(), [items = d->items, listed, cancelled]() mutable {
        readDetails(items, *listed, *cancelled);
        return items;
    }));
}

void FileItemProvider::navigate(const QString &path)
{
    stopWatching();
    const bool leftArchive = d->archiveLocation.has_value();
    d->archiveLocation.reset();
    d->archiveEntriesCache.clear();
    d->currentPath = path;
    if (leftArchive)
        Q_EMIT archiveLocationChanged();
    Q_EMIT currentPathChanged();
    load();
}

void FileItemProvider::sortItems()
{
    ++d->sortGeneration;
    sortFileItems(d->items, sortField, sortOrder);
    Q_EMIT itemsChanged();
}

std::shared_ptr<void> FileItemProvider::startWatching()
{
    if (isWatching() && d->watchedPath == d->currentPath)
        return d->watchConfirmed ? nullptr : d->watchFd; // a reload of the folder watched already
    stopWatching();
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr; // no watch: listing works, nothing follows it
    d->watchFd = std::make_shared<InotifyFd>(fd);
    d->watchNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(d->watchNotifier.get(), &QSocketNotifier::activated, this, [this] {
        alignas(inotify_event) char events[4096];
        while (::read(d->watchFd->fd, events, sizeof events) > 0) {
        }
        scheduleDebouncedReload();
    });
    d->watchedPath = d->currentPath;
    return d->watchFd;
}

void FileItemProvider::stopWatching()
{
    d->watchNotifier.reset();
    d->watchFd.reset();
    d->watchedPath.clear();
    d->watchConfirmed = false;
    d->poll.stop();
    d->debounce.stop();
    ++d->pollGeneration;
}

void FileItemProvider::scheduleDebouncedReload()
{
    d->debounce.start(); // restarts: a burst ends in one reload after its last event
}

void FileItemProvider::refreshIfChanged()
{
    const quint64 generation = d->pollGeneration;
    const QString folder = d->currentPath;
    const bool hidden = showHidden;
    auto *watcher = new QFutureWatcher<qsizetype>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != d->pollGeneration || d->archiveLocation)
            return;
        const qsizetype count = watcher->result();
        if (count >= 0 && count != d->items.size())
            load();
    });
    watcher->setFuture(QtConcurrent::run(&listingPool(), [folder, hidden]() -> qsizetype {
        auto names = entryNames(folder, hidden);
        return names ? names->size() : -1;
    }));
}

// --- archives ---

void FileItemProvider::enterArchive(const QString &archivePath)
{
    const auto kind = detectArchiveKind(archivePath);
    if (!kind) {
        Q_EMIT archiveFailed(ArchiveError::of(ArchiveError::Kind::unsupportedExtension));
        return;
    }
    setLoading(true);
    setError(std::nullopt);
    const quint64 generation = ++d->generation;
    using ListResult = std::expected<QList<ArchiveEntry>, ArchiveError>;
    auto *watcher = new QFutureWatcher<ListResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, archivePath, kind] {
        watcher->deleteLater();
        if (generation != d->generation)
            return;
        ListResult result = watcher->result();
        setLoading(false);
        if (!result) {
            Q_EMIT archiveFailed(result.error());
            return;
        }
        stopWatching();
        stopDetails();
        d->archiveEntriesCache = std::move(*result);
        d->archiveLocation = ArchiveLocation{archivePath, *kind, QString()};
        d->currentPath = archivePath;
        Q_EMIT currentPathChanged();
        Q_EMIT archiveLocationChanged();
        rebuildArchiveItems();
        Q_EMIT archiveEntered();
    });
    watcher->setFuture(
        QtConcurrent::run(&listingPool(), [archivePath]() -> ListResult { return ArchiveService::list(archivePath); }));
}

void FileItemProvider::navigateInsideArchive(const QString &subPath)
{
    if (!d->archiveLocation)
        return;
    d->archiveLocation->subPath = subPath;
    Q_EMIT archiveLocationChanged();
    rebuildArchiveItems();
}

void FileItemProvider::exitArchive()
{
    if (!d->archiveLocation)
        return;
    const QString parent = QFileInfo(d->archiveLocation->archivePath).absolutePath();
    d->archiveLocation.reset();
    d->archiveEntriesCache.clear();
    d->currentPath = parent;
    Q_EMIT archiveLocationChanged();
    Q_EMIT currentPathChanged();
    load();
}

void FileItemProvider::rebuildArchiveItems()
{
    if (!d->archiveLocation)
        return;
    const ArchiveLocation &location = *d->archiveLocation;
    const QString prefix = location.subPath.isEmpty() ? QString() : location.subPath + u'/';
    QList<QString> folders; // first-seen order, each once
    QSet<QString> seen;
    QList<FileItem> items;
    for (const ArchiveEntry &entry : std::as_const(d->archiveEntriesCache)) {
        if (!entry.path.startsWith(prefix))
            continue;
        const QString rest = entry.path.mid(prefix.size());
        if (rest.isEmpty())
            continue;
        const qsizetype slash = rest.indexOf(u'/');
        QString folder;
        if (slash >= 0)
            folder = rest.left(slash);
        else if (entry.isDirectory)
            folder = rest;
        else
            items.append(FileItem::fromArchiveEntry(entry, location.archivePath));
        if (!folder.isEmpty() && !seen.contains(folder)) {
            seen.insert(folder);
            folders.append(folder);
        }
    }
    for (const QString &name : std::as_const(folders))
        items.append(FileItem::fromArchiveEntry(ArchiveEntry{prefix + name, true, 0, std::nullopt, std::nullopt},
                                                location.archivePath));
    d->items = std::move(items);
    sortItems();
}

// --- file actions ---

Result<void> FileItemProvider::rename(const FileItem &item, const QString &newName)
{
    auto name = FileNames::validated(newName);
    if (!name)
        return std::unexpected(plain(name.error()));
    const QString destination = QFileInfo(item.path).absolutePath() + u'/' + *name;
    if (auto moved = SafeFileOps::renameNoReplace(item.path, destination); !moved)
        return std::unexpected(plain(moved.error().message));
    load();
    return {};
}

Result<void> FileItemProvider::deleteItems(const QList<FileItem> &items)
{
    for (const FileItem &item : items) {
        if (auto trashed = Trash::moveToTrash(item.path); !trashed)
            return std::unexpected(plain(trashed.error().message));
    }
    load();
    return {};
}

Result<void> FileItemProvider::permanentDeleteItems(const QList<FileItem> &items)
{
    for (const FileItem &item : items) {
        if (!SafeFileOps::exists(item.path))
            return std::unexpected(plain(systemErrorText(ENOENT)));
        if (auto removed = SafeFileOps::removeTree(item.path); !removed)
            return std::unexpected(plain(removed.error().message));
    }
    load();
    return {};
}

Result<void> FileItemProvider::duplicateItem(const FileItem &item)
{
    const QFileInfo info(item.path);
    const QString name = info.fileName();
    const QString ext = FileNames::extensionOf(name);
    const QString base = FileNames::baseOf(name);
    QString copyName = base + QStringLiteral(" copy");
    if (!ext.isEmpty())
        copyName += u'.' + ext;
    if (auto copied = SafeFileOps::copyNoReplace(item.path, info.absolutePath() + u'/' + copyName); !copied)
        return std::unexpected(plain(copied.error().message));
    load();
    return {};
}

Result<void> FileItemProvider::createFolder(const QString &typed)
{
    auto name = FileNames::validated(typed);
    if (!name)
        return std::unexpected(plain(name.error()));
    if (::mkdir(QFile::encodeName(d->currentPath + u'/' + *name).constData(), 0777) != 0)
        return std::unexpected(plain(systemErrorText(errno)));
    load();
    return {};
}

Result<void> FileItemProvider::setTags(const FileItem &item, const QStringList &tags)
{
    if (auto set = FileTags::setTags(item.path, tags); !set)
        return std::unexpected(plain(set.error()));
    load();
    return {};
}

namespace {

const QMimeData *clipboardData()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard()->mimeData();
}

// Writes beside the target and renames in: never over an existing file.
Result<QString> writeNew(const QString &wanted, const QByteArray &bytes)
{
    const auto target = FileNames::uniqueDestination(wanted);
    if (!target)
        return std::unexpected(plain(QStringLiteral("Não há nome livre para ") + QFileInfo(wanted).fileName()));
    const QString staging = SafeFileOps::temporarySibling(QFileInfo(*target).absolutePath(), QStringLiteral("save"));
    QFile file(staging);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.remove();
        return std::unexpected(plain(why));
    }
    file.close();
    if (auto moved = SafeFileOps::renameNoReplace(staging, *target); !moved) {
        QFile::remove(staging);
        return std::unexpected(plain(moved.error().message));
    }
    return *target;
}

} // namespace

Result<QString> FileItemProvider::saveImageFromClipboard(const QString &typed, const QString &folder)
{
    const QMimeData *data = clipboardData();
    if (!data || !data->hasImage())
        return std::unexpected(Error::of(QStringLiteral("Sem dados de imagem no clipboard"), {}, 1));
    const QImage image = qvariant_cast<QImage>(data->imageData());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return std::unexpected(Error::of(QStringLiteral("Falha ao processar imagem"), {}, 2));
    auto name = FileNames::validated(typed);
    if (!name)
        return std::unexpected(plain(name.error()));
    QString fileName = *name;
    static const QStringList kept{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                  QStringLiteral(".webp"), QStringLiteral(".gif")};
    if (std::none_of(kept.begin(), kept.end(), [&](const QString &ext) { return fileName.toLower().endsWith(ext); }))
        fileName += QStringLiteral(".png");
    auto written = writeNew(folder + u'/' + fileName, png);
    if (written)
        load();
    return written;
}

Result<QString> FileItemProvider::saveTextFromClipboard(const QString &typed, const QString &folder)
{
    const QMimeData *data = clipboardData();
    const QString text = data ? data->text() : QString();
    if (text.isEmpty())
        return std::unexpected(Error::of(QStringLiteral("Sem texto no clipboard"), {}, 3));
    auto name = FileNames::validated(typed);
    if (!name)
        return std::unexpected(plain(name.error()));
    QString fileName = *name;
    if (!fileName.contains(u'.'))
        fileName += QStringLiteral(".txt");
    auto written = writeNew(folder + u'/' + fileName, text.toUtf8());
    if (written)
        load();
    return written;
}

FileItemProvider::ClipboardContentType FileItemProvider::detectClipboardContent()
{
    const QMimeData *data = clipboardData();
    if (!data || data->hasUrls())
        return ClipboardContentType::none;
    if (data->hasImage())
        return ClipboardContentType::image;
    if (!data->text().isEmpty())
        return ClipboardContentType::text;
    return ClipboardContentType::none;
}

} // namespace orv

#include "moc_FileItemProvider.cpp"
