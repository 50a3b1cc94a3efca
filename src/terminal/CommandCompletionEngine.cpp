/*
 * Ranks completions in one pass: run() cuts the line into the token under completion and the text
 * before it, asks the sources that fit that position, merges equal values, then sorts and cuts.
 * Both completion calls end in run() with the mutex held, because the executable cache is state
 * they share. Executables, paths and git refs propose a token already quoted for the shell
 * flavour; history and package scripts propose a whole line. So applied() only has to splice text.
 */
#include "terminal/CommandCompletionEngine.h"

#include "platform/Graphemes.h"
#include "terminal/PackageScriptsReader.h"
#include "terminal/PlainText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace orv {

namespace {

using Kind = CommandCompletion::Kind;
using Replacement = CommandCompletion::Replacement;

// Fixed scores rank the sources against each other. History starts at 1000 and so stays above them
// all; within one score run() falls back to code point order.
constexpr qint64 kExecutableScore = 500;
constexpr qint64 kPackageScriptScore = 450;
constexpr qint64 kGitRefScore = 400;
constexpr qint64 kFolderScore = 320;
constexpr qint64 kFileScore = 300;
// Caps per source, applied before the merge and whatever limit the caller passes. History has
// none.
constexpr qsizetype kMaxExecutables = 30;
constexpr qsizetype kMaxPathEntries = 40;
constexpr qsizetype kMaxGitRefs = 20;
constexpr qsizetype kMaxPackageScripts = 20;
// Counts the folders looked at, the first included, so the search ends at most 11 parents above
// the start.
constexpr int kRepositorySearchDepth = 12;

// Stands in only when searchPath() returns nothing. A PATH that is set but empty is taken as it
// is, and then no folder is read.
const QString kDefaultSearchPath = QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin");

// isDirectory and detail are set by the one source that fills each: an empty optional
// passed through here made GCC 12 -O2 warn of an uninitialised read.
CommandCompletion make(QString value, Kind kind, Replacement replacement, qint64 score)
{
    CommandCompletion completion;
    // The id is new on each call even for the same value, so it cannot be used to match results of
    // two calls; operator== leaves it out.
    completion.id = QUuid::createUuid();
    completion.value = std::move(value);
    completion.kind = kind;
    completion.replacement = replacement;
    completion.score = score;
    return completion;
}

// Wider than the blanks tokenRange() breaks at: a no-break space is trimmed from the ends of a
// line but does not split tokens. Line feeds do not count here.
bool isHorizontalBlank(QChar c)
{
    return c == u' ' || c == u'\t' || (c.category() == QChar::Separator_Space);
}

// Unlike QString::trimmed() this keeps line feeds at the ends. A line of blanks alone leaves start
// equal to end and gives an empty text.
QString trimmedHorizontally(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalBlank(line[start]))
        ++start;
    while (end > start && isHorizontalBlank(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// The home folder of "~" or "~name"; nothing for an unknown user.
std::optional<QString> homeOf(const QString &userName)
{
    if (userName.isEmpty())
        return QDir::homePath();
    struct passwd entry {};
    struct passwd *result = nullptr;
    std::vector<char> buffer(16384);
    const QByteArray name = userName.toLocal8Bit();
    // An unknown user is reported as success with a null result, hence both tests. The strings of
    // the entry live in buffer, so pw_dir must be copied into a QString before this returns.
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return std::nullopt;
    return QString::fromLocal8Bit(result->pw_dir);
}

// A leading "~" or "~name" of a folder text replaced by that home folder.
QString expandingTilde(const QString &folder)
{
    if (!folder.startsWith(u'~'))
        return folder;
    const qsizetype slash = folder.indexOf(u'/');
    // For "~ann/src" the slash is at 4 and mid(1, 3) gives "ann"; "~/src" gives an empty name, the
    // user's own home. Without a slash, -1 takes the rest of the text.
    const QString user = folder.mid(1, slash < 0 ? -1 : slash - 1);
    const std::optional<QString> home = homeOf(user);
    // With an unknown user the text stays as typed, so pathCompletions() then looks for a folder
    // really named that way.
    if (!home)
        return folder;
    return slash < 0 ? *home : *home + folder.mid(slash);
}

} // namespace

struct CommandCompletionEngine::Private {
    Environment environment;
    std::mutex mutex; // one call at a time; guards the cache
    // Filled and stamped together by executables(); touch both only with the mutex held.
    std::optional<QStringList> executableCache;
    std::optional<std::chrono::steady_clock::time_point> executableCacheStamp;
    QThreadPool worker;

    QList<CommandCompletion> run(const QString &line, const QString &directory, const QStringList &history,
                                 int limit);

    QList<CommandCompletion> historyCompletions(const QString &line, const QStringList &history) const;
    QList<CommandCompletion> executableCompletions(const QString &token);
    const QStringList &executables();
    QList<CommandCompletion> pathCompletions(const QString &token, const QString &directory) const;
    QList<CommandCompletion> gitRefCompletions(const QString &token, const QString &directory) const;
    static std::optional<QString> gitDirectory(const QString &start);
    QList<CommandCompletion> packageScriptCompletions(const QString &line, const QString &directory) const;
};

CommandCompletionEngine::Environment CommandCompletionEngine::processEnvironment()
{
    Environment environment;
    // PATH is read each time the function runs, so a change shows once the executable cache has
    // expired. The flavour below is fixed when the environment is made.
    environment.searchPath = []() -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet("PATH"))
            return std::nullopt;
        return qEnvironmentVariable("PATH");
    };
    environment.flavor = ShellWords::userShellFlavor();
    environment.now = [] { return std::chrono::steady_clock::now(); };
    return environment;
}

CommandCompletionEngine::CommandCompletionEngine(Environment environment) : d(std::make_unique<Private>())
{
    // A hand-made Environment may leave out either function. The gaps are filled here because
    // executables() calls both unchecked, and an empty std::function throws when called.
    if (!environment.searchPath)
        environment.searchPath = processEnvironment().searchPath;
    if (!environment.now)
        environment.now = [] { return std::chrono::steady_clock::now(); };
    d->environment = std::move(environment);
    // One thread runs queued calls in the order they were made; more threads would only wait for
    // each other on the mutex.
    d->worker.setMaxThreadCount(1);
}

CommandCompletionEngine::~CommandCompletionEngine()
{
    // Queued tasks hold a bare "this" and work through d, so both must outlive the last of them.
    // Destroying the engine therefore blocks until the queue is empty.
    d->worker.waitForDone();
}

QList<CommandCompletion> CommandCompletionEngine::completionsNow(const QString &line, const QString &directory,
                                                                 const QStringList &history, int limit)
{
    // Held for the whole run, file reading included: executables() hands out a reference into the
    // cache, which no other call may replace while its names are being read.
    std::lock_guard lock(d->mutex);
    return d->run(line, directory, history, limit);
}

QFuture<QList<CommandCompletion>> CommandCompletionEngine::completions(const QString &line,
                                                                       const QString &directory,
                                                                       const QStringList &history, int limit)
{
    // QPromise is move-only; shared ownership keeps the lambda copyable and the promise alive
    // until the task has run.
    auto promise = std::make_shared<QPromise<QList<CommandCompletion>>>();
    QFuture<QList<CommandCompletion>> future = promise->future();
    promise->start();
    // The arguments are captured by value, since the caller's strings may be gone by the time the
    // task gets its turn.
    d->worker.start([this, promise, line, directory, history, limit] {
        promise->addResult(completionsNow(line, directory, history, limit));
        promise->finish();
    });
    return future;
}

std::optional<CommandCompletionEngine::TokenRange> CommandCompletionEngine::tokenRange(const QString &line)
{
    if (line.isEmpty())
        return std::nullopt;
    // Grapheme boundaries, so a blank is only ever a whole user-perceived character.
    std::vector<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    // Holds the start of each character and then the end of the line, so character i spans
    // bounds[i] to bounds[i + 1]; "ab" gives 0, 1, 2.
    bounds.push_back(0);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    auto character = [&](std::size_t i) { return QStringView(line).mid(bounds[i], bounds[i + 1] - bounds[i]); };
    auto isBreak = [](QStringView c) { return c == u" " || c == u"\t" || c == u"\n"; };

    qsizetype start = 0;
    for (std::size_t i = bounds.size() - 1; i-- > 0;) {
        if (!isBreak(character(i)))
            continue;
        // Only the one character before is looked at: "\\ " counts as escaped too.
        if (i > 0 && character(i - 1) == u"\\")
            continue;
        start = bounds[i + 1];
        break;
    }
    return TokenRange{start, line.size() - start};
}

QString CommandCompletionEngine::applied(const QString &line, const CommandCompletion &completion)
{
    if (completion.replacement == Replacement::wholeLine)
        return completion.value;
    // The range is worked out afresh from the line, so pass the line the completion was made for.
    // For "git che" it starts at 4, and "checkout" gives "git checkout".
    const std::optional<TokenRange> range = tokenRange(line);
    if (!range)
        return completion.value;
    return line.left(range->start) + completion.value + line.mid(range->start + range->length);
}

QList<CommandCompletion> CommandCompletionEngine::Private::run(const QString &line, const QString &directory,
                                                               const QStringList &history, int limit)
{
    if (limit <= 0)
        return {};
    const std::optional<TokenRange> range = tokenRange(line);
    const QString token = range ? line.mid(range->start, range->length) : QString();
    const QString before = range ? line.left(range->start) : line;
    // Also true when nothing stands before the token, as all_of holds for an empty range.
    // Separators are not looked at: the word after "a && " is not a first word.
    const bool firstWord = std::all_of(before.begin(), before.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    // An empty line or one of spaces and tabs alone gets no proposals, not even from history.
    if (token.isEmpty() && firstWord)
        return {};

    // History comes first so that it wins a tie in the merge below. The token then decides the
    // rest: a first word is completed as a command, a later one as an argument.
    QList<CommandCompletion> candidates = historyCompletions(line, history);
    if (!token.isEmpty() && firstWord) {
        candidates += executableCompletions(token);
        candidates += packageScriptCompletions(line, directory);
    } else {
        candidates += pathCompletions(token, directory);
        candidates += gitRefCompletions(token, directory);
    }

    // First come first kept; a later candidate wins only with a strictly higher score.
    QList<CommandCompletion> kept;
    // Keyed by the value alone, so a text found by two sources shows once: a file "docs" (300) is
    // replaced by a branch "docs" (400), while a folder stays apart as "docs/".
    QHash<QString, qsizetype> indexByValue;
    for (CommandCompletion &candidate : candidates) {
        const auto found = indexByValue.constFind(candidate.value);
        if (found == indexByValue.constEnd()) {
            // Must come before the append: the move empties candidate.value, and kept.size() is
            // the index the candidate is about to get.
            indexByValue.insert(candidate.value, kept.size());
            kept.append(std::move(candidate));
        } else if (candidate.score > kept[*found].score) {
            kept[*found] = std::move(candidate);
        }
    }
    // Values are unique after the merge, so this order has no ties and the result is the same each
    // time although std::sort is not stable.
    std::sort(kept.begin(), kept.end(), [](const CommandCompletion &a, const CommandCompletion &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return PlainText::codePointLess(a.value, b.value);
    });
    // Cut only after sorting, so that the best candidates are the ones that stay.
    if (kept.size() > limit)
        kept.resize(limit);
    return kept;
}

QList<CommandCompletion> CommandCompletionEngine::Private::historyCompletions(const QString &line,
                                                                             const QStringList &history) const
{
    // Only the typed line is trimmed; entries are compared as they stand in the history.
    const QString typed = trimmedHorizontally(line);
    if (typed.isEmpty())
        return {};
    // History is newest first, so the index of the first sighting is also the most recent use.
    struct Seen {
        qsizetype newest;
        qint64 count;
    };
    // Keeps the entries in order of first sighting, which the hash alone would lose.
    QStringList order;
    QHash<QString, Seen> seen;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const QString &entry = history[i];
        if (!entry.startsWith(typed) || entry == typed)
            continue;
        auto it = seen.find(entry);
        if (it == seen.end()) {
            seen.insert(entry, Seen{i, 1});
            order << entry;
        } else {
            ++it->count;
        }
    }
    QList<CommandCompletion> out;
    for (const QString &entry : order) {
        const Seen s = seen.value(entry);
        // Recency adds up to 40 and each use adds 3, up to 20 uses. The newest line used once gets
        // 1000 + 40 + 3 = 1043; one at index 50 used 25 times gets 1000 + 0 + 60 = 1060 and goes
        // ahead of it.
        const qint64 score = 1000 + std::max<qint64>(0, 40 - s.newest) + 3 * std::min<qint64>(s.count, 20);
        out << make(entry, Kind::history, Replacement::wholeLine, score);
    }
    return out;
}

QList<CommandCompletion> CommandCompletionEngine::Private::executableCompletions(const QString &token)
{
    // Tested before executables() is called, so a single character never sets off a scan of PATH.
    if (Graphemes::count(token) < 2)
        return {};
    // File names are compared with the unquoted text and quoted again for insertion. The names
    // come sorted, so the cap keeps the first 30 matches in code point order.
    const QString prefix = ShellWords::unquoted(token, environment.flavor);
    QList<CommandCompletion> out;
    for (const QString &name : executables()) {
        if (out.size() >= kMaxExecutables)
            break;
        if (name.startsWith(prefix) && name != prefix)
            out << make(ShellWords::quoted(name, environment.flavor), Kind::executable, Replacement::token,
                        kExecutableScore);
    }
    return out;
}

// The reference points into the cache and holds until the next refresh, so use it only under the
// mutex.
const QStringList &CommandCompletionEngine::Private::executables()
{
    const auto now = environment.now();
    if (executableCache && executableCacheStamp && now - *executableCacheStamp < kExecutableCacheLifetime)
        return *executableCache;
    const QString searchPath = environment.searchPath().value_or(kDefaultSearchPath);
    // A set, since the same name may sit in several PATH folders. Empty parts of PATH are skipped
    // rather than read as the current folder.
    QSet<QString> names;
    for (const QString &folder : searchPath.split(u':', Qt::SkipEmptyParts)) {
        // Links are followed: most of /usr/bin on some systems is links. Folders are
        // not commands, even though their search bit reads as executable.
        QDirIterator it(folder, QDir::Files | QDir::Executable | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            names.insert(it.fileName());
        }
    }
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(), PlainText::codePointLess);
    executableCache = std::move(sorted);
    executableCacheStamp = now;
    return *executableCache;
}

QList<CommandCompletion> CommandCompletionEngine::Private::pathCompletions(const QString &token,
                                                                          const QString &directory) const
{
    // The token splits at its last "/" as typed: the lead (kept in the value as the
    // user wrote it, quotes and "~" included) and the name prefix. Names never hold a
    // "/", and quoted() never escapes one, so the split is the same before and after
    // quoting.
    const qsizetype slash = token.lastIndexOf(u'/');
    // Without a "/" the index is -1, so the lead is empty and the whole token is the prefix.
    // "~/Do" splits into "~/" and "Do".
    const QString lead = token.left(slash + 1);
    const QString prefix = ShellWords::unquoted(token.mid(slash + 1), environment.flavor);
    QString folder = ShellWords::unquoted(lead, environment.flavor);
    if (lead.startsWith(u'~')) // a typed "\~" is a literal name, not a home folder
        folder = expandingTilde(folder);

    QString searchFolder;
    // An absolute folder stands alone, no lead means the tab's folder, and anything else is
    // relative to that folder. A folder that does not exist simply lists no entries.
    if (folder.startsWith(u'/'))
        searchFolder = folder;
    else if (folder.isEmpty())
        searchFolder = directory;
    else
        searchFolder = QDir(directory).filePath(folder);

    const QDir dir(searchFolder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<CommandCompletion> out;
    for (const QString &name : entries) {
        if (out.size() >= kMaxPathEntries)
            break;
        // Unlike the other sources this keeps an exact match, so that "src" typed in full can
        // still become "src/".
        if (!name.startsWith(prefix))
            continue;
        // Hidden entries only once the typed name starts with ".".
        if (name.startsWith(u'.') && !prefix.startsWith(u'.'))
            continue;
        // Follows links, so a link to a folder is offered as a folder.
        const bool isDirectory = QFileInfo(dir.filePath(name)).isDir();
        QString value = lead + ShellWords::quoted(name, environment.flavor);
        if (isDirectory)
            value += u'/';
        CommandCompletion completion =
            make(std::move(value), Kind::path, Replacement::token, isDirectory ? kFolderScore : kFileScore);
        completion.isDirectory = isDirectory;
        out << std::move(completion);
    }
    return out;
}

std::optional<QString> CommandCompletionEngine::Private::gitDirectory(const QString &start)
{
    // Made absolute and freed of ".." parts first, so that each cdUp() below is a real step
    // towards the root.
    QDir dir(QDir::cleanPath(QDir(start).absolutePath()));
    for (int step = 0; step < kRepositorySearchDepth; ++step) {
        const QString candidate = dir.filePath(QStringLiteral(".git"));
        if (QFileInfo(candidate).isDir()) // a ".git" file (worktree, submodule) does not count
            return candidate;
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    return std::nullopt;
}

QList<CommandCompletion> CommandCompletionEngine::Private::gitRefCompletions(const QString &token,
                                                                            const QString &directory) const
{
    // After a blank only paths and history are proposed. With a token, refs are offered whatever
    // the command is, not just for git.
    if (token.isEmpty())
        return {};
    const std::optional<QString> gitDir = gitDirectory(directory);
    if (!gitDir)
        return {};
    QSet<QString> names;
    // A loose ref is a file whose path below its root is the name: refs/heads/feature/x gives
    // "feature/x", and a remote branch keeps its remote, as in "origin/main".
    for (const char *kind : {"refs/heads", "refs/tags", "refs/remotes"}) {
        const QDir root(QDir(*gitDir).filePath(QString::fromLatin1(kind)));
        // Symlinked folders are not entered: the walk stays inside .git.
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names.insert(root.relativeFilePath(it.next()));
    }
    QFile packed(QDir(*gitDir).filePath(QStringLiteral("packed-refs")));
    if (packed.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(packed.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            if (line.startsWith(u'#'))
                continue;
            // "<hash> <ref>"; peeled lines ("^<hash>") and packed remote refs add nothing.
            const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
            // The last field is the ref, so "<hash> refs/tags/v1" adds "v1". A peeled line has
            // only its hash, which matches neither prefix. A ref both loose and packed collapses
            // in the set.
            const QString last = fields.isEmpty() ? QString() : fields.last();
            for (const QLatin1String prefix : {QLatin1String("refs/heads/"), QLatin1String("refs/tags/")}) {
                if (last.startsWith(prefix))
                    names.insert(last.mid(prefix.size()));
            }
        }
    }
    const QString prefix = ShellWords::unquoted(token, environment.flavor);
    QStringList matching;
    for (const QString &name : names) {
        if (name.startsWith(prefix) && name != prefix)
            matching << name;
    }
    // The set has no fixed order, so sorting must come before the cut to 20.
    std::sort(matching.begin(), matching.end(), PlainText::codePointLess);
    QList<CommandCompletion> out;
    for (const QString &name : matching.mid(0, kMaxGitRefs))
        out << make(ShellWords::quoted(name, environment.flavor), Kind::gitRef, Replacement::token, kGitRefScore);
    return out;
}

QList<CommandCompletion> CommandCompletionEngine::Private::packageScriptCompletions(const QString &line,
                                                                                   const QString &directory) const
{
    // Looks in this folder alone, with no search through its parents as for .git. A missing or
    // malformed file just adds nothing.
    QFile file(QDir(directory).filePath(QStringLiteral("package.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return {};
    const QJsonValue scriptsValue = document.object().value(QStringLiteral("scripts"));
    if (!scriptsValue.isObject())
        return {};
    const QJsonObject scripts = scriptsValue.toObject();
    const NodePackageManager manager = PackageScriptsReader::detectPackageManager(directory);
    QList<CommandCompletion> out;
    for (auto it = scripts.begin(); it != scripts.end() && out.size() < kMaxPackageScripts; ++it) {
        const QString candidate = PackageScriptsReader::runCommand(manager, it.key(), environment.flavor);
        // The line may begin either the full run command or the script's bare name, so "te" finds
        // a script "test". The value is the run command in both cases and replaces the whole line.
        if (!line.isEmpty() && !candidate.startsWith(line) && !it.key().startsWith(line))
            continue;
        CommandCompletion completion =
            make(candidate, Kind::packageScript, Replacement::wholeLine, kPackageScriptScore);
        // A script whose value is not a string is still offered, without a detail.
        if (it.value().isString())
            completion.detail = it.value().toString();
        out << std::move(completion);
    }
    return out;
}

} // namespace orv
