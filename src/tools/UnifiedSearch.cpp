#include "tools/UnifiedSearch.h"

#include "models/ShelfItem.h"
#include "models/Skill.h"
#include "models/Snippet.h"
#include "platform/Graphemes.h"
#include "platform/TextFolding.h"
#include "platform/Uuid.h"
#include "terminal/TerminalBlock.h"
#include "terminal/TerminalBlockSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QMutex>
#include <QStringDecoder>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv::UnifiedSearch {

namespace {

using Found = UnifiedSearchResult;

QString cutGraphemes(const QString &text, qsizetype n, bool ellipsis)
{
    if (Graphemes::count(text) <= n)
        return text;
    return Graphemes::prefix(text, n) + (ellipsis ? u"\u2026"_s : QString());
}

// Spaces and tabs off both ends, line breaks kept.
QString trimSpacesOnly(const QString &text)
{
    auto isBlank = [](QChar c) { return c != u'\n' && c != u'\r' && c.isSpace(); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QDateTime> validDateOf(const QDateTime &date)
{
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

bool isTextExtension(const QString &extension)
{
    static const QSet<QString> set{u"txt"_s,  u"md"_s,   u"markdown"_s, u"json"_s,   u"yml"_s,     u"yaml"_s, u"toml"_s,
                                   u"csv"_s,  u"log"_s,  u"swift"_s,    u"ts"_s,     u"tsx"_s,     u"js"_s,   u"jsx"_s,
                                   u"py"_s,   u"go"_s,   u"rs"_s,       u"java"_s,   u"kt"_s,      u"rb"_s,   u"sh"_s,
                                   u"zsh"_s,  u"bash"_s, u"sql"_s,      u"html"_s,   u"css"_s,     u"scss"_s, u"xml"_s,
                                   u"plist"_s, u"env"_s, u"conf"_s,     u"ini"_s,    u"gradle"_s,  u"podspec"_s,
                                   u"h"_s,    u"m"_s,    u"c"_s,        u"cpp"_s,    u"hpp"_s};
    return set.contains(extension.toLower());
}

bool isSkippedName(const QString &name)
{
    static const QSet<QString> set{u".git"_s,  u"node_modules"_s, u"DerivedData"_s, u"build"_s,   u".build"_s,
                                   u"Pods"_s,  u".venv"_s,        u"venv"_s,        u"__pycache__"_s, u".next"_s,
                                   u"dist"_s,  u"target"_s,       u".gradle"_s,     u"Library"_s, u".Trash"_s,
                                   u".cache"_s};
    return set.contains(name);
}

QList<Found> searchLocal(const QString &query, qsizetype limit, const QList<Skill> &skills,
                          const QList<Snippet> &snippets, const QList<OrvWorkspace> &workspaces,
                          const QList<ShelfItem> &shelf)
{
    const QString needle = TextFolding::fold(query);
    QList<Found> found;
    if (Graphemes::count(needle) < kMinQueryLength || limit <= 0)
        return found;
    auto matches = [&](const QString &text) { return TextFolding::fold(text).contains(needle); };
    for (const Skill &s : skills)
        if (matches(s.name + u' ' + s.instruction))
            found.append(Found{u"skill:"_s + uuidText(s.id), Found::Origin::skill, u"/"_s + s.name,
                                cutGraphemes(s.instruction, 160, false), u"Skill"_s, validDateOf(s.updatedAt),
                                {Found::ActionKind::copyText, u"/"_s + s.name, {}}});
    for (const Snippet &s : snippets)
        if (matches(s.title + u' ' + s.body)) {
            QString flat = s.body;
            flat.replace(u'\n', u' ');
            found.append(Found{u"snippet:"_s + uuidText(s.id), Found::Origin::snippet, s.title, cutGraphemes(flat, 100, true),
                                u"Trecho salvo"_s, validDateOf(s.updatedAt), {Found::ActionKind::copyText, s.body, {}}});
        }
    for (const OrvWorkspace &w : workspaces) {
        const OrvWorkspaceContinuity &c = w.continuity;
        if (!matches(QStringList{w.name, c.objective, c.lastResult, c.nextStep}.join(u' ')))
            continue;
        QString excerpt = !c.nextStep.isEmpty()     ? c.nextStep
                          : !c.lastResult.isEmpty() ? c.lastResult
                          : !c.objective.isEmpty()  ? c.objective
                                                    : w.subtitle();
        found.append(Found{u"note:"_s + uuidText(w.id), Found::Origin::note, w.name, excerpt,
                            u"Nota de continuidade"_s, validDateOf(c.updatedAt),
                            {Found::ActionKind::resumeWorkspace, {}, w.id}});
    }
    for (const ShelfItem &item : shelf) {
        const QFileInfo info(item.path);
        if (!matches(info.fileName() + u' ' + item.note))
            continue;
        const bool present = info.exists() || info.isSymLink();
        found.append(Found{u"shelf:"_s + uuidText(item.id), Found::Origin::shelf, info.fileName(),
                            present ? info.absolutePath() : u"referência quebrada"_s, u"Prateleira"_s,
                            validDateOf(item.addedAt), {Found::ActionKind::openFile, item.path, {}}});
    }
    if (found.size() > limit)
        found.resize(limit);
    return found;
}

QList<Found> searchBlocks(const QString &query, const QList<TerminalBlock> &blocks, qsizetype limit)
{
    QList<Found> found;
    for (const TerminalBlockSearch::Hit &hit : TerminalBlockSearch::search(query, blocks, limit)) {
        const TerminalBlock &b = hit.block;
        const QString verdict = !b.exitCode        ? u"sem veredito"_s
                                : *b.exitCode == 0 ? u"funcionou"_s
                                                   : u"saiu com %1"_s.arg(*b.exitCode);
        found.append(Found{u"block:"_s + uuidText(b.id), Found::Origin::block, b.command,
                            hit.excerpt.value_or(verdict),
                            b.workingDirectory.value_or(u"terminal"_s) + u" \u00B7 "_s + verdict, validDateOf(b.startedAt),
                            {Found::ActionKind::insertCommand, b.command, {}}});
    }
    return found;
}

QStringList uniqueRoots(const QStringList &paths)
{
    QStringList taken;
    for (QString path : paths) {
        if (path == u"~" || path.startsWith(u"~/"))
            path = QDir::homePath() + path.mid(1);
        path = QDir::cleanPath(path);
        if (path.isEmpty() || !QFileInfo::exists(path) || taken.contains(path))
            continue;
        const bool inside = std::any_of(taken.begin(), taken.end(), [&](const QString &earlier) {
            return path.startsWith(earlier == u"/" ? earlier : earlier + u'/');
        });
        if (!inside)
            taken.append(path);
    }
    return taken;
}

QStringList authorizedRoots(const std::optional<OrvWorkspace> &activeWorkspace,
                            const std::optional<QString> &currentDirectory, const QStringList &favoritePaths)
{
    QStringList candidates;
    if (activeWorkspace)
        for (const OrvWorkspaceResource &r : activeWorkspace->resources)
            if (r.kind != OrvWorkspaceResource::Kind::url && QFileInfo::exists(r.target))
                candidates.append(r.target);
    if (currentDirectory)
        candidates.append(*currentDirectory);
    candidates += favoritePaths;
    return uniqueRoots(candidates);
}

namespace {

// A text file's first line that holds the folded needle, cut for the excerpt; none when
// the file cannot be read, is not UTF-8 or does not hold it. `name` is relative to the
// open folder `folderFd`. Safe on any thread.
std::optional<QString> contentExcerpt(int folderFd, const QByteArray &name, qint64 statSize, const QString &needle)
{
    // O_NONBLOCK: an entry swapped for a FIFO since its stat must not hang the search.
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // Room for the size the stat gave and one byte more: a short read once that much
    // has come is the end of the file, which spares most files a second read.
    QByteArray bytes(std::min<qsizetype>(kMaxContentBytes, qsizetype(statSize) + 1), Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (bytes.size() == size)
            bytes.resize(std::min<qsizetype>(kMaxContentBytes, size * 2));
        const auto wanted = size_t(bytes.size() - size);
        const ssize_t n = ::read(fd, bytes.data() + size, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += n;
        if (size == kMaxContentBytes || (size >= statSize && size_t(n) < wanted))
            break;
    }
    ::close(fd);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(QByteArrayView(bytes.constData(), size));
    if (decoder.hasError())
        return std::nullopt;
    // Folding keeps line breaks where they are, so a file that does not hold the needle
    // as a whole holds it on no line: most files are done after one fold.
    if (!TextFolding::fold(text).contains(needle))
        return std::nullopt;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        if (TextFolding::fold(line).contains(needle))
            return cutGraphemes(trimSpacesOnly(line), 200, true);
    return std::nullopt;
}

// Content reads run beside the walk; a few threads hide the latency of opening and
// reading thousands of small files.
QThreadPool &contentPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

// An open folder whose entries are read by name; closed by whoever finishes with it last.
struct FolderFd {
    int fd;
    explicit FolderFd(int f) : fd(f) {}
    FolderFd(const FolderFd &) = delete;
    FolderFd &operator=(const FolderFd &) = delete;
    ~FolderFd() { ::close(fd); }
};

// Batches of reads still out; shared with them, so that the last one may finish after
// the search has returned.
struct Outstanding {
    QMutex mutex;
    QWaitCondition changed;
    int count = 0;
    bool waiting = false;
};

// One entry the walk kept, in walk order: a name hit is known at once; a text file
// waits for its content read.
struct Candidate {
    QString path;
    QString name;
    QString folder;
    qint64 modified = 0;
    bool isDirectory = false;
    bool needsContent = false;
    QByteArray rawName;             // as listed, for the read relative to the folder
    qint64 size = 0;
    std::optional<QString> excerpt; // written by the reading thread before `done`
    std::atomic_bool done{false};

    bool isHit() const { return !needsContent || excerpt.has_value(); }
    Found row() const
    {
        const QDateTime date = QDateTime::fromSecsSinceEpoch(modified);
        if (needsContent)
            return Found{u"file:"_s + path, Found::Origin::file, name, *excerpt, folder, date,
                         {Found::ActionKind::openFile, path, {}}};
        return Found{u"file:"_s + path, isDirectory ? Found::Origin::folder : Found::Origin::file, name, folder, folder,
                     date, {isDirectory ? Found::ActionKind::openFolder : Found::ActionKind::openFile, path, {}}};
    }
};

} // namespace

QList<Found> searchFiles(const QString &query, const QStringList &roots, qsizetype limit,
                          const std::function<bool()> &isCancelled)
{
    const QString needle = TextFolding::fold(query);
    QList<Found> found;
    if (Graphemes::count(needle) < kMinQueryLength)
        return found;
    // The walk decides which entries are looked at, exactly as a plain walk would; the
    // rows are then taken in walk order, so reading contents beside it changes nothing
    // but the time. The first `settled` candidates are known, `hits` of them are rows.
    std::deque<Candidate> candidates;
    qsizetype settled = 0;
    qsizetype hits = 0;
    auto settle = [&] {
        while (settled < qsizetype(candidates.size())) {
            const Candidate &c = candidates[size_t(settled)];
            if (c.needsContent && !c.done.load(std::memory_order_acquire))
                break;
            hits += c.isHit() ? 1 : 0;
            ++settled;
        }
    };
    // One batch of reads per folder; at most a few batches wait at once, so the walk
    // neither runs far ahead of the readers nor keeps many folders open.
    constexpr int kMaxBatches = 8;
    const auto outstanding = std::make_shared<Outstanding>();
    auto waitBelow = [&](int bound) {
        QMutexLocker lock(&outstanding->mutex);
        while (outstanding->count > bound) {
            outstanding->waiting = true;
            outstanding->changed.wait(&outstanding->mutex);
        }
    };
    QSet<QString> seen;
    int visited = 0;
    auto stop = [&] { return (isCancelled && isCancelled()) || hits >= limit || visited >= kMaxVisited; };
    for (const QString &root : uniqueRoots(roots)) {
        if (stop())
            break;
        struct stat rootStat {};
        if (::stat(QFile::encodeName(root).constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
            continue; // a pinned file is a root with nothing below it
        QStringList pending{root};
        while (!pending.isEmpty() && !stop()) {
            // Depth first, each folder's entries before the folders below them.
            const QString dirPath = pending.takeFirst();
            const int fd = ::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                continue;
            const auto folder = std::make_shared<FolderFd>(fd);
            const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
            if (!dir) {
                if (listFd >= 0)
                    ::close(listFd);
                continue;
            }
            const QString prefix = dirPath == u"/" ? dirPath : dirPath + u'/';
            QStringList below;
            std::vector<Candidate *> toRead;
            while (dirent *e = ::readdir(dir)) {
                if (stop())
                    break;
                if (e->d_name[0] == '.')
                    continue; // hidden, ".", ".."
                const QString name = QFile::decodeName(e->d_name);
                if (isSkippedName(name))
                    continue;
                struct stat st {};
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue; // gone since the listing
                ++visited;
                const QString path = prefix + name;
                if (seen.contains(path))
                    continue;
                seen.insert(path);
                const bool isDir = S_ISDIR(st.st_mode);
                if (isDir && st.st_dev == rootStat.st_dev)
                    below.append(path);
                const bool byName = TextFolding::fold(name).contains(needle);
                if (!byName) {
                    const qsizetype dot = name.lastIndexOf(u'.');
                    if (!S_ISREG(st.st_mode) || st.st_size > kMaxContentBytes || dot < 0 ||
                        !isTextExtension(name.mid(dot + 1)))
                        continue; // links, FIFOs and devices are never opened
                }
                Candidate &c = candidates.emplace_back();
                c.path = path;
                c.name = name;
                c.folder = dirPath;
                c.modified = st.st_mtim.tv_sec;
                c.isDirectory = isDir;
                if (byName) {
                    settle();
                    continue;
                }
                c.needsContent = true;
                c.rawName = QByteArray(e->d_name);
                c.size = st.st_size;
                toRead.push_back(&c);
            }
            ::closedir(dir);
            if (!toRead.empty()) {
                waitBelow(kMaxBatches - 1);
                {
                    QMutexLocker lock(&outstanding->mutex);
                    ++outstanding->count;
                }
                contentPool().start([toRead = std::move(toRead), outstanding, folder, needle] {
                    for (Candidate *c : toRead) {
                        c->excerpt = contentExcerpt(folder->fd, c->rawName, c->size, needle);
                        c->done.store(true, std::memory_order_release);
                    }
                    QMutexLocker lock(&outstanding->mutex);
                    --outstanding->count;
                    if (outstanding->waiting) {
                        outstanding->waiting = false;
                        outstanding->changed.wakeAll();
                    }
                });
            }
            settle();
            pending = below + pending;
        }
    }
    waitBelow(0);
    for (const Candidate &c : candidates) {
        if (found.size() >= limit)
            break;
        if (c.isHit())
            found.append(c.row());
    }
    return found;
}

} // namespace orv::UnifiedSearch
