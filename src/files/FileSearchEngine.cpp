/*
 * Runs debounced file searches, either through the plocate index, with a walk of the home folder
 * as fallback, or by walking one given folder. Each new search first cancels the previous one,
 * stores its query and lets the debounce timer choose between startGlobal() and startWalk(). Walks
 * run on a pool thread, and their results return to this object through a watcher's signal.
 * cancel() raises m_generation and the handlers compare it with the value captured at their start,
 * so a late answer is dropped.
 */
#include "files/FileSearchEngine.h"

#include "files/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace orv {

namespace {

// With a single thread, walks run one after another: a new one waits until the cancelled one has
// noticed its token. The pool is never deleted, so program exit does not wait in its destructor
// for a walk to end.
QThreadPool &searchPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Lower is better.
int matchKind(const QString &name, const QString &path, const QString &query)
{
    // Tests run from strictest to loosest, and the first hit decides. For the query "docs", "Docs"
    // gives 0, "docs-old" 1, "mydocs" 2, and "a.txt" in "/docs" 3, because the path test also sees
    // the parent folders.
    if (name.compare(query, Qt::CaseInsensitive) == 0)
        return 0;
    if (name.startsWith(query, Qt::CaseInsensitive))
        return 1;
    if (name.contains(query, Qt::CaseInsensitive))
        return 2;
    if (path.contains(query, Qt::CaseInsensitive))
        return 3;
    return -1;
}

// Keeps the match kind beside the result, so sorting need not compare with the query again.
struct Ranked {
    int kind;
    FileSearchEngine::FileSearchResult result;
};

// Orders by kind, then name without case, then path. The path settles equal names, so the order
// does not depend on how the folders happened to be read.
bool better(const Ranked &a, const Ranked &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind;
    const int byName = a.result.name.compare(b.result.name, Qt::CaseInsensitive);
    if (byName != 0)
        return byName < 0;
    return a.result.path < b.result.path;
}

} // namespace

QString FileSearchEngine::FileSearchResult::displayPath() const
{
    const QString home = QDir::homePath();
    // A home of "/" is left out because cutting its one character would turn "/etc" into "~etc".
    // Both paths are cleaned before the cut, so a trailing slash on the home folder cannot shift
    // it.
    if (home != u"/" && FileNames::isSameOrUnder(path, home))
        return u'~' + QDir::cleanPath(path).mid(QDir::cleanPath(home).size());
    return path;
}

FileSearchEngine::FileSearchEngine(QObject *parent) : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    // The kind of search is read when the timer fires, so the last request made before then
    // decides.
    connect(&m_debounce, &QTimer::timeout, this, [this] { m_pendingGlobal ? startGlobal() : startWalk(); });
    m_stop.setSingleShot(true);
    m_stop.setInterval(kGlobalStopMs);
    // Running out of time counts as a cancel: the search ends and the results already held stay as
    // they are.
    connect(&m_stop, &QTimer::timeout, this, &FileSearchEngine::cancel);
}

FileSearchEngine::~FileSearchEngine()
{
    // Only asks the walk to stop, without waiting for it. search() is static and uses no member,
    // so it may finish after this object is gone.
    if (m_running)
        m_running->cancel();
}

// Stores and announces the text only; starting a search takes a separate call.
void FileSearchEngine::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void FileSearchEngine::setSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

void FileSearchEngine::cancel()
{
    m_debounce.stop();
    m_stop.stop();
    // Makes every handler already under way stale, including a walk whose finished signal is still
    // queued.
    ++m_generation;
    if (m_running) {
        m_running->cancel();
        m_running.reset();
    }
    if (auto *process = qobject_cast<QProcess *>(m_process)) {
        // Disconnected before the kill, since waitForFinished() would otherwise run the finished
        // handler from inside this call. The wait can block the caller for up to one second.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
        process->deleteLater();
    }
    m_process = nullptr;
    setSearching(false);
}

// Both values are read when startGlobal() runs. An empty program means plocate is looked up, and
// an empty database leaves out the -d option.
void FileSearchEngine::setLocateIndex(const QString &database, const QString &program)
{
    m_locateDatabase = database;
    m_locateProgram = program;
}

void FileSearchEngine::searchGlobal(const QString &query)
{
    cancel();
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        // An empty query drops the old results at once instead of waiting for the debounce.
        if (!m_results.isEmpty()) {
            m_results.clear();
            Q_EMIT resultsChanged();
        }
        return;
    }
    m_pendingGlobal = true;
    m_pendingQuery = query;
    m_debounce.start(kGlobalDebounceMs);
}

void FileSearchEngine::publish(quint64 generation, const QList<FileSearchResult> &results)
{
    // Comes first because a late answer must not stop the timer or drop the token of the search
    // that replaced it.
    if (generation != m_generation)
        return;
    m_stop.stop();
    m_running.reset();
    m_results = results;
    // The results are announced before the searching flag falls, so a listener on that flag
    // already finds the new list.
    Q_EMIT resultsChanged();
    setSearching(false);
}

// Turns NUL-separated paths into ranked results. Each path is checked on disk, since the index may
// be older than the files, and the limit counts the entries kept, not the lines read.
QList<FileSearchEngine::FileSearchResult> FileSearchEngine::parseLocateOutput(const QByteArray &output,
                                                                              const QString &query)
{
    QList<Ranked> ranked;
    const QString needle = query.trimmed();
    for (const QByteArray &line : output.split('\0')) {
        if (ranked.size() >= kMaxGlobalResults)
            break;
        // Output that ends in a NUL leaves an empty last piece after the split.
        if (line.isEmpty())
            continue;
        const QString path = QFile::decodeName(line);
        struct stat st {};
        // Uses the raw bytes, so a name that does not decode cleanly is still found.
        if (::lstat(line.constData(), &st) != 0)
            continue; // gone since the index was built
        const QString name = path.section(u'/', -1);
        // The pattern "rep*.txt" can find "/a/report.txt", yet neither name nor path contains that
        // text, so matchKind() gives -1 and the entry takes the weakest kind.
        int kind = matchKind(name, path, needle);
        if (kind < 0)
            kind = 3; // found by the index, by a pattern the name alone does not show
        const bool isDir = S_ISDIR(st.st_mode);
        ranked.append(Ranked{kind, FileSearchResult{path, path, name, isDir, isDir ? 0 : qint64(st.st_size)}});
    }
    std::stable_sort(ranked.begin(), ranked.end(), better);
    QList<FileSearchResult> results;
    for (const Ranked &r : std::as_const(ranked))
        results.append(r.result);
    return results;
}

void FileSearchEngine::startGlobal()
{
    const quint64 generation = m_generation;
    const QString query = m_pendingQuery;
    setSearching(true);
    // This one timer covers the index query and a fallback walk together, as walkHome does not
    // restart it.
    m_stop.start();
    const QString program = m_locateProgram.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("plocate"))
                                                      : QStandardPaths::findExecutable(m_locateProgram);
    // No index on this computer (or none it can read): the home folder, walked as a
    // local search is.
    auto walkHome = [this, generation, query] {
        CancellationToken token;
        m_running = token;
        auto *watcher = new QFutureWatcher<QList<FileSearchResult>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            QList<FileSearchResult> results = watcher->result();
            // search() returns the best matches first, so this cuts off the weakest.
            if (results.size() > kMaxGlobalResults)
                results.resize(kMaxGlobalResults);
            publish(generation, results);
        });
        watcher->setFuture(QtConcurrent::run(&searchPool(), &FileSearchEngine::search, query, QDir::homePath(), false,
                                             std::optional<CancellationToken>(token)));
    };
    if (program.isEmpty()) {
        walkHome();
        return;
    }
    auto *process = new QProcess(this);
    m_process = process;
    // Case is ignored, paths end in NUL so that names may contain newlines, and the index stops at
    // the result limit.
    QStringList args{QStringLiteral("-i"), QStringLiteral("-0"), QStringLiteral("-l"),
                     QString::number(kMaxGlobalResults)};
    if (!m_locateDatabase.isEmpty())
        args << QStringLiteral("-d") << m_locateDatabase;
    // The "--" keeps a query such as "-old" from being read as an option.
    args << QStringLiteral("--") << query.trimmed();
    process->setProgram(program);
    process->setArguments(args);
    connect(process, &QProcess::finished, this,
            [this, process, generation, query, walkHome](int exitCode, QProcess::ExitStatus status) {
                const QByteArray output = process->readAllStandardOutput();
                process->deleteLater();
                if (m_process == process)
                    m_process = nullptr;
                // Nothing found and a complaint (no index, an unreadable one): walk instead.
                const bool failed = status != QProcess::NormalExit || !process->readAllStandardError().isEmpty();
                // A search without matches also exits with a nonzero code, but silently, so it
                // publishes an empty list. Only a complaint or a crash leads to the walk, and a
                // stale generation never starts one.
                if (output.isEmpty() && failed && exitCode != 0 && generation == m_generation)
                    walkHome();
                else
                    publish(generation, parseLocateOutput(output, query));
            });
    connect(process, &QProcess::errorOccurred, this, [this, process, generation, walkHome](QProcess::ProcessError error) {
        // A program that fails to start emits no finished signal, so the fallback must begin here.
        // Other errors are left to the finished handler.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (m_process == process)
            m_process = nullptr;
        if (generation == m_generation)
            walkHome();
    });
    process->start(QIODevice::ReadOnly);
}

void FileSearchEngine::searchLocal(const QString &query, const QString &folder, bool showHidden)
{
    cancel();
    m_pendingGlobal = false;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        if (!m_results.isEmpty()) {
            m_results.clear();
            Q_EMIT resultsChanged();
        }
        setSearching(false);
        return;
    }
    m_pendingQuery = trimmed;
    m_pendingFolder = folder;
    m_pendingShowHidden = showHidden;
    // Each call restarts the wait: typing "r", "re", "rep" with shorter pauses than the delay
    // walks the folder once, for "rep".
    m_debounce.start(kDebounceMs);
}

void FileSearchEngine::clear()
{
    cancel();
    if (!m_results.isEmpty()) {
        m_results.clear();
        Q_EMIT resultsChanged();
    }
    setSearching(false);
    setSearchText(QString());
}

// Unlike a global search, this starts no stop timer, so a long walk runs until it ends or is
// cancelled.
void FileSearchEngine::startWalk()
{
    const quint64 generation = m_generation;
    CancellationToken token;
    m_running = token;
    setSearching(true);
    auto *watcher = new QFutureWatcher<QList<FileSearchResult>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Checked before m_running is touched, which by now may hold the token of a newer walk.
        if (generation != m_generation)
            return; // a newer query or a clear went out since
        m_running.reset();
        m_results = watcher->result();
        Q_EMIT resultsChanged();
        setSearching(false);
    });
    watcher->setFuture(QtConcurrent::run(&searchPool(), &FileSearchEngine::search, m_pendingQuery, m_pendingFolder,
                                         m_pendingShowHidden, std::optional<CancellationToken>(token)));
}

// Walks the tree with a stack of folders rather than recursion, so depth costs no call stack. It
// touches no member and can run on the pool thread. A blank query, an unreadable root or a cancel
// gives an empty list.
QList<FileSearchEngine::FileSearchResult> FileSearchEngine::search(const QString &query, const QString &folder,
                                                                   bool showHidden,
                                                                   const std::optional<CancellationToken> &cancel)
{
    const QString needle = query.trimmed();
    QList<Ranked> ranked;
    if (needle.isEmpty())
        return {};
    struct stat rootStat {};
    if (::lstat(QFile::encodeName(folder).constData(), &rootStat) != 0)
        return {};
    const dev_t device = rootStat.st_dev;
    // Keeps memory bounded on huge trees: the list is cut back to the best results
    // whenever it grows well past the limit.
    auto trim = [&ranked] {
        // Cutting early loses nothing: an entry already beaten by a full list of better ones could
        // not return later.
        std::sort(ranked.begin(), ranked.end(), better);
        if (ranked.size() > kMaxResults)
            ranked.resize(kMaxResults);
    };
    QStringList pending{QDir::cleanPath(folder)};
    while (!pending.isEmpty()) {
        // Looked at once per folder, so a very large folder is read to its end before a cancel
        // takes effect.
        if (cancel && cancel->isCancelled())
            return {};
        const QString dirPath = pending.takeLast();
        DIR *dir = ::opendir(QFile::encodeName(dirPath).constData());
        if (!dir)
            continue;
        // Avoids "//etc" when the walk starts at the root.
        const QString prefix = dirPath == u"/" ? dirPath : dirPath + u'/';
        while (dirent *entry = ::readdir(dir)) {
            const char *n = entry->d_name;
            // Skipped even when hidden entries are shown, as following ".." would climb out of the
            // folder.
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            // A hidden folder is never queued either, so everything below it is left out too.
            if (!showHidden && n[0] == '.')
                continue;
            const QString name = QFile::decodeName(n);
            const QString path = prefix + name;
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                continue;
            const bool isDir = S_ISDIR(st.st_mode);
            const int kind = matchKind(name, path, needle);
            if (kind >= 0) {
                ranked.append(Ranked{kind, FileSearchResult{path, path, name, isDir, isDir ? 0 : qint64(st.st_size)}});
                // With a limit of 100, the 801st entry would trigger a sort and a cut to 100, so
                // sorting stays rare while memory stays bounded.
                if (ranked.size() > kMaxResults * 8)
                    trim();
            }
            // Folders are entered whether or not they matched. lstat reports a link as a link, so
            // linked folders are not followed and cannot form a loop; the device test keeps the
            // walk off other mounted file systems.
            if (isDir && st.st_dev == device)
                pending.append(path);
        }
        ::closedir(dir);
    }
    // Needed even for a short list, because this is also what puts the results in order.
    trim();
    QList<FileSearchResult> results;
    results.reserve(ranked.size());
    for (const Ranked &r : std::as_const(ranked))
        results.append(r.result);
    return results;
}

} // namespace orv

#include "moc_FileSearchEngine.cpp"
