/*
 * Finds declarations by matching keywords line by line, keeps them in memory per root and ranks
 * them against a typed name. build() walks the tree, filters entries by ignore pattern, suffix and
 * size, and passes the text of changed files through symbolsIn() to symbolOnLine(). search() reads
 * only what build() stored. Both use the maps in Private under one mutex, keyed by the root string
 * exactly as passed, so a search must spell the root as the build did.
 */
#include "agent/CodebaseIndex.h"

#include "agent/PromptText.h"
#include "platform/Graphemes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <mutex>

namespace orv {

using namespace Qt::StringLiterals;

namespace {

// Compared with QFileInfo::suffix(), which is the part after the last dot: "a.test.ts" gives "ts".
// The comparison is case sensitive.
const QStringList &indexableExtensions()
{
    static const QStringList extensions = {u"swift"_s, u"ts"_s, u"tsx"_s, u"js"_s, u"jsx"_s,
                                           u"py"_s,    u"go"_s, u"rs"_s,  u"java"_s, u"kt"_s,
                                           u"rb"_s,    u"m"_s,  u"h"_s,   u"c"_s,  u"cpp"_s};
    return extensions;
}

// The text ends in a space, so "class " does not match inside "classify" and the name starts right
// after the match.
struct Keyword {
    QString text;
    CodeSymbol::Kind kind;
};

// Tried in this order by symbolOnLine(), and the first keyword that yields a name decides the
// kind.
const QList<Keyword> &keywords()
{
    using K = CodeSymbol::Kind;
    static const QList<Keyword> table = {
        {u"class "_s, K::type},     {u"struct "_s, K::type},       {u"enum "_s, K::type},
        {u"protocol "_s, K::type},  {u"actor "_s, K::type},        {u"interface "_s, K::type},
        {u"type "_s, K::type},      {u"extension "_s, K::extension}, {u"func "_s, K::function},
        {u"function "_s, K::function}, {u"def "_s, K::function},   {u"fn "_s, K::function},
    };
    return table;
}

// Words allowed before a keyword. They are compared whole, so any other word in front, as in
// "return func x", means the line is no declaration.
const QStringList &modifiers()
{
    static const QStringList words = {u"public"_s, u"private"_s, u"internal"_s, u"fileprivate"_s,
                                      u"open"_s,   u"final"_s,   u"static"_s,   u"export"_s,
                                      u"async"_s,  u"override"_s, u"@objc"_s,   u"package"_s};
    return words;
}

// Strips spaces and tabs only. A carriage return stays, which is why ignoredPatterns() removes it
// in a step of its own.
QString trimmedOfBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// For "public func load(id)" and "func " the match is at 7, "public" passes as a modifier, and the
// name runs from 12 up to the bracket at 16: "load".
std::optional<QString> declaredName(const QString &line, const QString &keyword)
{
    const qsizetype at = line.indexOf(keyword);
    if (at < 0)
        return std::nullopt;
    // A keyword at the start of the line leaves no words here and passes.
    for (const QString &word : line.left(at).split(u' ', Qt::SkipEmptyParts)) {
        if (!modifiers().contains(word))
            return std::nullopt;
    }
    qsizetype end = at + keyword.size();
    while (end < line.size() && (line.at(end).isLetterOrNumber() || line.at(end) == u'_'))
        ++end;
    const QString name = line.mid(at + keyword.size(), end - at - keyword.size());
    // The keyword may be followed by something other than a name, such as a bracket; that is not
    // counted as a declaration.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Gives at most one symbol per line, numbered from 1. With CRLF endings the carriage return stays
// on the line but cannot enter a name, since it is neither letter, digit nor underscore.
QList<CodeSymbol> symbolsIn(const QString &text, const QString &path)
{
    QList<CodeSymbol> symbols;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (std::optional<CodeSymbol> symbol = CodebaseIndex::symbolOnLine(lines[i], path, int(i + 1)))
            symbols.append(std::move(*symbol));
    }
    return symbols;
}

} // namespace

struct CodebaseIndex::Private {
    // Mutable so that the const search() can lock it.
    mutable std::mutex mutex;
    QHash<QString, QList<CodeSymbol>> symbolsByRoot;
    // Per root, file path to the modification time seen by the last build, also for files that
    // could not be read or gave no symbols.
    QHash<QString, QHash<QString, QDateTime>> fileStampsByRoot;
};

CodebaseIndex::CodebaseIndex() : d(std::make_unique<Private>()) {}
CodebaseIndex::~CodebaseIndex() = default;

std::optional<CodeSymbol> CodebaseIndex::symbolOnLine(const QString &line, const QString &path, int lineNumber)
{
    const QString trimmed = trimmedOfBlanks(line);
    // Leaves out comment lines, the inner lines of block comments and preprocessor lines, whose
    // words could look like declarations.
    if (trimmed.startsWith(u"//") || trimmed.startsWith(u'*') || trimmed.startsWith(u'#'))
        return std::nullopt;
    for (const Keyword &keyword : keywords()) {
        if (std::optional<QString> name = declaredName(trimmed, keyword.text))
            return CodeSymbol{*name, keyword.kind, path, lineNumber};
    }
    return std::nullopt;
}

QStringList CodebaseIndex::ignoredPatterns(const QString &root)
{
    QStringList patterns = {u".git"_s, u"node_modules"_s, u"build"_s, u".build"_s,
                            u"DerivedData"_s, u"dist"_s, u".next"_s};
    QFile gitignore(QDir(root).filePath(u".gitignore"_s));
    if (!gitignore.open(QIODevice::ReadOnly))
        return patterns;
    // Stateless makes a sequence cut off at the end of the data count as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(gitignore.readAll());
    if (utf8.hasError())
        return patterns;
    for (const QString &raw : text.split(u'\n')) {
        QString line = trimmedOfBlanks(raw);
        // For CRLF files. Blanks before the carriage return only become trailing once it is gone,
        // hence the second trim.
        if (line.endsWith(u'\r'))
            line = trimmedOfBlanks(line.chopped(1));
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u'!'))
            continue;
        // Outer slashes go because isIgnored() compares bare path components: "/target/" becomes
        // "target". A lone "/" ends up empty and is dropped.
        while (line.startsWith(u'/'))
            line.remove(0, 1);
        while (line.endsWith(u'/'))
            line.chop(1);
        if (!line.isEmpty())
            patterns.append(line);
    }
    return patterns;
}

bool CodebaseIndex::isIgnored(const QString &relativePath, const QStringList &patterns)
{
    const QStringList components = relativePath.split(u'/', Qt::SkipEmptyParts);
    for (QString pattern : patterns) {
        if (pattern.endsWith(u"/*"))
            pattern.chop(2);
        if (pattern.startsWith(u"*.")) {
            if (relativePath.endsWith(pattern.mid(1)))
                return true;
        } else if (components.contains(pattern)) {
            return true;
        }
    }
    return false;
}

CodebaseIndex::BuildResult CodebaseIndex::build(const QString &root)
{
    std::lock_guard lock(d->mutex);
    // Empty when the path does not exist. The early return leaves an earlier result for this root
    // in place.
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    if (rootPath.isEmpty() || !QFileInfo(rootPath).isDir())
        return {};
    const QStringList patterns = ignoredPatterns(rootPath);

    // Groups the last build's symbols by file, so an unchanged file can take its own back.
    QHash<QString, QList<CodeSymbol>> previous;
    for (const CodeSymbol &symbol : d->symbolsByRoot.value(root))
        previous[symbol.path].append(symbol);
    const QHash<QString, QDateTime> previousStamps = d->fileStampsByRoot.value(root);

    QList<CodeSymbol> symbols;
    QHash<QString, QDateTime> stamps;
    int files = 0;
    // Depth first in name order, hidden entries and links left out, so the walk never
    // leaves the root.
    QList<QString> pending{rootPath};
    bool full = false;
    while (!pending.isEmpty() && !full) {
        const QString folder = pending.takeFirst();
        QList<QString> subfolders;
        // DirsLast puts a folder's files before its subfolders, so they are the first to count
        // towards the limit.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
        for (const QFileInfo &entry : entries) {
            if (files >= kMaxFiles) {
                full = true;
                break;
            }
            if (entry.isSymLink())
                continue;
            const QString path = entry.absoluteFilePath();
            // Patterns see only the part below the root; a root that itself lies under a folder
            // named "build" is still indexed.
            const QString relative = path.startsWith(rootPath + u'/') ? path.mid(rootPath.size() + 1) : path;
            if (isIgnored(relative, patterns))
                continue;
            // Ignored folders were skipped above and are never queued, so nothing beneath them is
            // visited.
            if (entry.isDir()) {
                subfolders.append(path);
                continue;
            }
            if (!indexableExtensions().contains(entry.suffix()) || entry.size() > kMaxFileBytes)
                continue;
            // A path without a previous stamp reads as an invalid date. The valid fallback keeps
            // an unknown file from comparing equal to it.
            const QDateTime stamp = entry.lastModified().isValid() ? entry.lastModified() : QDateTime::fromSecsSinceEpoch(0);
            stamps.insert(path, stamp);
            ++files;
            // A file that gave no symbols has no entry in `previous` and is read again even with
            // the same stamp, which also retries one that could not be opened.
            if (previousStamps.value(path) == stamp && previous.contains(path)) {
                symbols += previous.value(path);
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(file.readAll());
            if (!utf8.hasError())
                symbols += symbolsIn(text, path);
        }
        // Subfolders go in front of the waiting folders, which makes the walk depth first.
        pending = subfolders + pending;
    }

    // Replaces the old result whole, so symbols of deleted or newly ignored files disappear.
    d->symbolsByRoot.insert(root, symbols);
    d->fileStampsByRoot.insert(root, stamps);
    return {int(symbols.size()), files};
}

QList<CodeSymbol> CodebaseIndex::search(const QString &query, const QString &root, int limit) const
{
    std::lock_guard lock(d->mutex);
    const QString folded = PromptText::folded(query);
    const auto found = d->symbolsByRoot.constFind(root);
    // An empty query is refused because every name starts with the empty string.
    if (folded.isEmpty() || found == d->symbolsByRoot.constEnd() || limit <= 0)
        return {};
    QList<std::pair<int, CodeSymbol>> scored;
    for (const CodeSymbol &symbol : *found) {
        const QString name = PromptText::folded(symbol.name);
        const int length = int(Graphemes::count(symbol.name));
        // An exact match leads, then prefixes, then inner matches, shorter names first. If the
        // folded query is "load", then "load" scores 1000, "loadAll" 800 - 7 = 793 and "reload"
        // 500 - 6 = 494.
        int score = 0;
        if (name == folded)
            score = 1000;
        else if (name.startsWith(folded))
            score = 800 - length;
        else if (name.contains(folded))
            score = 500 - length;
        else
            continue;
        scored.append({score, symbol});
    }
    // Stable, so symbols with equal scores stay in the order of the walk.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<CodeSymbol> out;
    for (const auto &[score, symbol] : scored.mid(0, limit))
        out.append(symbol);
    return out;
}

} // namespace orv
