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
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>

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

std::optional<QDateTime> modifiedOf(const struct stat &st)
{
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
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

QList<Found> searchFiles(const QString &query, const QStringList &roots, qsizetype limit,
                          const std::function<bool()> &isCancelled)
{
    const QString needle = TextFolding::fold(query);
    QList<Found> found;
    if (Graphemes::count(needle) < kMinQueryLength)
        return found;
    QSet<QString> seen;
    int visited = 0;
    auto stop = [&] { return (isCancelled && isCancelled()) || found.size() >= limit || visited >= kMaxVisited; };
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
            DIR *dir = ::opendir(QFile::encodeName(dirPath).constData());
            if (!dir)
                continue;
            const QString prefix = dirPath == u"/" ? dirPath : dirPath + u'/';
            QStringList below;
            while (dirent *e = ::readdir(dir)) {
                if (stop())
                    break;
                if (e->d_name[0] == '.')
                    continue; // hidden, ".", ".."
                const QString name = QFile::decodeName(e->d_name);
                if (isSkippedName(name))
                    continue;
                const QString path = prefix + name;
                struct stat st {};
                if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                    continue; // gone since the listing
                ++visited;
                if (seen.contains(path))
                    continue;
                seen.insert(path);
                const bool isDir = S_ISDIR(st.st_mode);
                if (isDir && st.st_dev == rootStat.st_dev)
                    below.append(path);
                if (TextFolding::fold(name).contains(needle)) {
                    found.append(Found{u"file:"_s + path, isDir ? Found::Origin::folder : Found::Origin::file, name,
                                        dirPath, dirPath, modifiedOf(st),
                                        {isDir ? Found::ActionKind::openFolder : Found::ActionKind::openFile, path, {}}});
                    continue;
                }
                if (!S_ISREG(st.st_mode) || st.st_size > kMaxContentBytes ||
                    !isTextExtension(QFileInfo(name).suffix()))
                    continue; // links, FIFOs and devices are never opened
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                QStringDecoder decoder(QStringDecoder::Utf8);
                const QString text = decoder.decode(file.read(kMaxContentBytes));
                if (decoder.hasError())
                    continue;
                for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
                    if (!TextFolding::fold(line).contains(needle))
                        continue;
                    found.append(Found{u"file:"_s + path, Found::Origin::file, name,
                                        cutGraphemes(trimSpacesOnly(line), 200, true), dirPath, modifiedOf(st),
                                        {Found::ActionKind::openFile, path, {}}});
                    break;
                }
            }
            ::closedir(dir);
            pending = below + pending;
        }
    }
    return found;
}

} // namespace orv::UnifiedSearch
