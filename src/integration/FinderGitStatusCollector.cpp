#include "integration/FinderGitStatusCollector.h"

#include "git/GitRunner.h"
#include "platform/OrvLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>
#include <QThreadPool>

namespace orv {

namespace {

using States = QHash<QString, FinderFileState>;

// The length of the folder above the first `length` characters of `path` ("/a" → "/");
// `length` itself at the top.
qsizetype parentLength(const QString &path, qsizetype length)
{
    const qsizetype slash = length > 0 ? path.lastIndexOf(u'/', length - 1) : -1;
    if (slash < 0)
        return length;
    return slash == 0 ? 1 : slash;
}

// Gives the folders above `path`, up to and including `root`, `state` where it is more
// severe than theirs. Stops at the first folder that already carries at least as much:
// everything above it does too. Folders are looked up as views of `path`; only a folder
// stored for the first time is copied.
void markAncestors(const QString &path, FinderFileState state, const QString &root, States &states)
{
    qsizetype length = parentLength(path, path.size());
    for (;;) {
        if (length < root.size())
            return;
        const QString current = QString::fromRawData(path.constData(), length);
        if (!current.startsWith(root))
            return;
        auto found = states.find(current);
        if (found != states.end()) {
            if (!FinderFileStates::isMoreSevere(state, found.value()))
                return;
            found.value() = state;
        } else {
            states.insert(QString(path.constData(), length), state);
        }
        if (length == root.size())
            return;
        const qsizetype parent = parentLength(path, length);
        if (parent == length)
            return;
        length = parent;
    }
}

bool isInside(const QString &path, const QString &root)
{
    if (root == u"/")
        return path.startsWith(u'/');
    return path == root || (path.startsWith(root) && path.at(root.size()) == u'/');
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

GitRunOptions backgroundRead(std::chrono::milliseconds timeout)
{
    GitRunOptions options;
    options.timeout = timeout;
    options.backgroundRead = true; // --no-optional-locks and GIT_OPTIONAL_LOCKS=0
    return options;
}

// The top of the working tree in the root's own spelling: the root with git's prefix
// taken off its end. Through a symbolic link git's --show-toplevel names the resolved
// folder, which would not match the paths the file manager shows.
QString topOf(const QString &root, const QString &toplevel, QString prefix)
{
    if (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (prefix.isEmpty())
        return root;
    if (root.endsWith(u'/' + prefix))
        return root.left(root.size() - prefix.size() - 1);
    return toplevel;
}

} // namespace

std::optional<FinderFileState> FinderGitStatusCollector::state(QChar x, QChar y)
{
    using S = FinderFileState;
    if (x == u'?' && y == u'?')
        return S::untracked;
    if (x == u'!' && y == u'!')
        return S::ignored;
    if (x == u'U' || y == u'U' || (x == u'A' && y == u'A') || (x == u'D' && y == u'D'))
        return S::conflicted;
    if (x != u' ' && x != u'?')
        return S::staged;
    if (y != u' ')
        return S::modified;
    return std::nullopt;
}

FinderGitStatusCollector::ParsedStatus FinderGitStatusCollector::parse(QStringView output, const QString &root,
                                                                        const QString &top)
{
    ParsedStatus result;
    // Into a buffer kept from line to line: past the entry limit most paths are never
    // stored, so they need no string of their own.
    const auto absolute = [&top](QStringView path, QString &out) -> const QString & {
        out.resize(0);
        if (!path.startsWith(u'/')) {
            if (path.endsWith(u'/'))
                path.chop(1);
            if (top != u"/")
                out += top;
            out += u'/';
        }
        out += path;
        return out;
    };
    QString fromBuffer;
    QString pathBuffer;

    qsizetype pos = 0;
    const qsizetype n = output.size();
    const auto nextPiece = [&]() -> std::optional<QStringView> {
        // Empty pieces are dropped.
        while (pos < n) {
            qsizetype end = output.indexOf(QChar(0), pos);
            if (end < 0)
                end = n;
            const QStringView piece = output.sliced(pos, end - pos);
            pos = end + 1;
            if (!piece.isEmpty())
                return piece;
        }
        return std::nullopt;
    };

    while (const std::optional<QStringView> next = nextPiece()) {
        const QStringView piece = *next;
        if (piece.startsWith(u"## ")) {
            QStringView text = piece.sliced(3);
            if (text.startsWith(u"HEAD (no branch)")) {
                result.branch = QStringLiteral("HEAD");
            } else {
                if (const qsizetype dots = text.indexOf(u"..."); dots >= 0)
                    text = text.left(dots);
                if (const qsizetype space = text.indexOf(u' '); space >= 0)
                    text = text.left(space);
                result.branch = text.trimmed().toString();
            }
            continue;
        }
        if (piece.size() < 4)
            continue;
        const QChar x = piece.at(0);
        const QChar y = piece.at(1);
        const QStringView relative = piece.sliced(3);
        if (relative.isEmpty())
            continue;
        if (x == u'R' || x == u'C') {
            // -z puts the source of a rename or copy in the piece after it.
            if (const std::optional<QStringView> source = nextPiece()) {
                const QString &from = absolute(*source, fromBuffer);
                if (isInside(from, root)) {
                    auto found = result.states.find(from);
                    if (found == result.states.end())
                        found = result.states.insert(from, FinderFileState::staged);
                    else if (FinderFileStates::isMoreSevere(FinderFileState::staged, found.value()))
                        found.value() = FinderFileState::staged;
                    markAncestors(from, found.value(), root, result.states);
                }
            }
        }
        const std::optional<FinderFileState> state = FinderGitStatusCollector::state(x, y);
        if (!state)
            continue;
        const QString &path = absolute(relative, pathBuffer);
        if (!isInside(path, root))
            continue;
        if (result.states.size() < kMaxEntries) {
            auto found = result.states.find(path);
            if (found == result.states.end())
                found = result.states.insert(path, *state);
            else if (FinderFileStates::isMoreSevere(*state, found.value()))
                found.value() = *state;
            markAncestors(path, found.value(), root, result.states);
        } else {
            markAncestors(path, *state, root, result.states);
            result.truncated = true;
        }
    }
    if (result.truncated) {
        qCInfo(OrvLog::git, "Finder: status truncado em %ld entradas para %s", long(result.states.size()),
               qUtf8Printable(root));
    }
    return result;
}

std::optional<FinderRepoStatus> FinderGitStatusCollector::collect(const QString &rootPath) const
{
    const QString root = QDir::cleanPath(QDir(rootPath).absolutePath());
    if (!QFileInfo(root).isDir())
        return std::nullopt;
    const GitRunOptions options = backgroundRead(timeout);
    // A watched folder may lie below the top of its working tree; porcelain paths are
    // relative to that top.
    const auto where = GitRunner::runRaw(root, {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel"),
                                                QStringLiteral("--show-prefix")},
                                         options);
    if (!where)
        return std::nullopt;
    const std::optional<QString> whereText = decodeUtf8(where->standardOutput);
    if (!whereText)
        return std::nullopt;
    const QStringList lines = whereText->split(u'\n');
    if (lines.isEmpty() || lines.first().isEmpty())
        return std::nullopt;
    const QString top = topOf(root, lines.first(), lines.value(1));

    const auto status = GitRunner::runRaw(
        root,
        {// A read: the runner starts none of the repository's programs.
         QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
         QStringLiteral("-z"), QStringLiteral("--branch"), QStringLiteral("--untracked-files=normal"),
         QStringLiteral("--"), QStringLiteral(".")},
        options);
    if (!status)
        return std::nullopt;
    const std::optional<QString> text = decodeUtf8(status->standardOutput);
    if (!text)
        return std::nullopt;
    ParsedStatus parsed = parse(*text, root, top);
    return FinderRepoStatus{root, std::move(parsed.branch), std::move(parsed.states)};
}

QList<FinderRepoStatus> FinderGitStatusCollector::collectAll(const QStringList &roots, int maxConcurrent) const
{
    QList<FinderRepoStatus> repos;
    if (roots.isEmpty())
        return repos;
    QThreadPool pool;
    // The pool starts the roots in list order, a new one only as an earlier one ends.
    pool.setMaxThreadCount(std::max(1, std::min(maxConcurrent, int(roots.size()))));
    QMutex mutex;
    for (const QString &root : roots) {
        pool.start([this, root, &repos, &mutex] {
            std::optional<FinderRepoStatus> repo = collect(root);
            if (!repo)
                return;
            const QMutexLocker lock(&mutex);
            repos << std::move(*repo);
        });
    }
    pool.waitForDone();
    return repos;
}

} // namespace orv
