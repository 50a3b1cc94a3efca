// The file tools: read, write (with a rollback backup), list, search by name and by
// content, and the recursive inventory.
#include "platform/ByteCount.h"
#include "platform/Graphemes.h"
#include "tools/NativeTools.h"
#include "tools/RecursiveInventory.h"
#include "utils/RollbackStore.h"
#include "utils/SafeFileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace orv::NativeTools {

namespace Arg = ToolArguments;

namespace {

// Decodes the whole array in one call and gives nothing if a single sequence is invalid. With the
// Stateless flag a sequence left unfinished at the end also counts as an error, which utf8Prefix
// relies on to notice a cut character.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The end of `bytes` may cut a character in two; that is no reason to call it binary.
std::optional<QString> utf8Prefix(QByteArray bytes)
{
    // A UTF-8 character has at most four bytes, so a cut leaves at most three stray ones. With C3
    // A9 cut after C3, the first try fails, one byte is chopped and the second try passes. Bytes
    // that are invalid further back still fail after the last chop and come out as nothing.
    for (int cut = 0; cut < 4 && !bytes.isEmpty(); ++cut) {
        if (auto text = strictUtf8(bytes))
            return text;
        bytes.chop(1);
    }
    return strictUtf8(bytes);
}

int integerOr(const std::optional<QString> &text, int fallback)
{
    const auto v = Arg::parseInteger(text.value_or(QString()));
    if (!v)
        return fallback;
    // Clamped before the cast, so that a value outside int saturates instead of wrapping:
    // 3000000000 becomes 2147483647.
    return int(std::clamp<qint64>(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString prefixed(const QString &s, qsizetype n)
{
    return Graphemes::prefix(s, n);
}

} // namespace

// Of a file over 1,000,000 bytes only the first 50,000 are read; a smaller one is read whole, so
// its header can give the full number of lines.
Answer readFile(Context &c, const QString &path, qint64 maxLines)
{
    const QString resolved = c.resolvePath(path);
    // The boundary is tested on the resolved path, the same string the later steps open, and
    // before the existence check, so a refusal tells nothing about what is there.
    if (auto refused = c.boundaryViolation(resolved))
        return Answer::raised(QStringLiteral("Recusado: ") + *refused);
    const QFileInfo info(resolved);
    // QFileInfo::exists follows a link, so a link whose target is gone is reported as not found
    // here and not as an unsupported file below.
    if (!SafeFileOps::exists(resolved) || (info.isSymLink() && !info.exists()))
        return Answer::raised(QStringLiteral("Arquivo não encontrado: ") + resolved);
    // A negative maximum shows no lines rather than counting from the end.
    const qint64 wanted = std::max<qint64>(maxLines, 0);

    if (info.isFile() && info.size() > 1'000'000) {
        QFile file(resolved);
        if (!file.open(QIODevice::ReadOnly))
            return Answer::raised(QStringLiteral("Falha ao ler arquivo: ") + resolved);
        const QString text = utf8Prefix(file.read(50'000)).value_or(QStringLiteral("[Conteúdo binário não pode ser exibido]"));
        const QStringList lines = text.split(u'\n');
        // Lines are counted within the bytes read, not in the whole file: if these hold 600 lines
        // and 1000 are wanted, the header says 600.
        const qint64 shown = std::min<qint64>(lines.size(), wanted);
        return Answer::ok(u'[' + resolved + QStringLiteral(" - ")
                          + formattedByteCount(info.size())
                          + QStringLiteral(" - mostrando primeiras ") + QString::number(shown) + QStringLiteral(" linhas]\n\n")
                          + lines.mid(0, shown).join(u'\n'));
    }

    QFile file(resolved);
    std::optional<QString> text;
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        text = strictUtf8(file.readAll());
    // A folder, a file that does not open and bytes that are not valid UTF-8 all arrive here with
    // no text. The answer is an ordinary one, not a raised error.
    if (!text)
        return Answer::ok(QStringLiteral("[Arquivo binário ou encoding não suportado: ") + resolved + u']');
    const QStringList pieces = text->split(u'\n');
    // Counts the pieces between line breaks, so a final break adds an empty one: two lines that
    // both end in a break count as 3.
    const qint64 count = pieces.size();
    // When all lines are wanted the text goes out unchanged. For 3 pieces, a maximum of 3 takes
    // this branch and 2 takes the shortened view below.
    if (wanted >= count)
        return Answer::ok(u'[' + resolved + QStringLiteral(" - ") + QString::number(count) + QStringLiteral(" linhas]\n\n")
                          + *text);
    return Answer::ok(u'[' + resolved + QStringLiteral(" - ") + QString::number(count)
                      + QStringLiteral(" linhas - mostrando primeiras ") + QString::number(wanted) + QStringLiteral("]\n\n")
                      + pieces.mid(0, wanted).join(u'\n'));
}

// The order matters: resolve, check the boundary, back up, create the parent folder, write, and
// only then record the undo. A write that is answered with an error adds nothing to
// rollbackOperations.
Answer writeFile(Context &c, const QString &callId, const QString &path, const QString &content, bool append)
{
    const QString resolved = c.resolvePath(path);
    if (auto refused = c.boundaryViolation(resolved))
        return Answer::raised(QStringLiteral("Recusado: ") + *refused);
    // Taken before the write, since afterwards the file exists either way. It also picks the
    // wording of the answer.
    const bool existed = SafeFileOps::exists(resolved);
    RollbackStore *rollback = c.rollbackStore();
    // A missing store and a failed backup end the same way, as an empty `undo` that cancels the
    // write before the folder or the file is touched.
    std::optional<RollbackOperation> undo =
        rollback ? rollback->backupForWrite(resolved, QUuid::createUuid()) : std::nullopt;
    if (!undo)
        return Answer::raised(QStringLiteral("Escrita cancelada: não foi possível criar backup para rollback."));

    const QString parent = QFileInfo(resolved).absolutePath();
    // mkpath creates missing ancestors as well, and succeeds when the folder is already there.
    if (!QDir().mkpath(parent))
        return Answer::raised(QStringLiteral("Não foi possível criar a pasta ") + parent);

    const QByteArray bytes = content.toUtf8();
    bool written = false;
    if (append && existed) {
        QFile file(resolved);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            written = file.write(bytes) == bytes.size();
            if (!written)
                return Answer::raised(file.errorString());
        }
    }
    if (!written) {
        // QSaveFile writes to a temporary file and puts it in place at commit, so a failure here
        // leaves the target's earlier content whole.
        QSaveFile file(resolved);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return Answer::raised(file.errorString());
    }
    // A new file's undo names the file this write made, so that it never trashes
    // what may stand there later.
    c.rollbackOperations.insert(callId, RollbackStore::confirmCreated(*undo));
    return Answer::ok((existed ? QStringLiteral("Arquivo atualizado com sucesso: ") : QStringLiteral("Arquivo criado com sucesso: "))
                      + resolved + QStringLiteral(" (") + QString::number(Graphemes::count(content))
                      + QStringLiteral(" caracteres; rollback disponível)"));
}

// The path is quoted and follows "--", so that neither spaces nor a leading dash change the
// command. A sort value other than "size" or "date" leaves the order to ls.
Answer listDirectory(Context &c, const std::optional<QString> &path, bool showHidden, const std::optional<QString> &sortBy)
{
    const QString resolved = c.resolvePath(path.value_or(QStringLiteral(".")));
    if (auto refused = c.boundaryViolation(resolved))
        return Answer::raised(QStringLiteral("Recusado: ") + *refused);
    QString suffix;
    // The fifth column of the long format is the size. With -h sort ranks suffixed sizes by value
    // and -r puts the largest first, so 1M comes before 900K.
    if (sortBy && *sortBy == u"size")
        suffix = QStringLiteral(" | sort -k5 -h -r");
    else if (sortBy && *sortBy == u"date")
        suffix = QStringLiteral(" | sort -k6,7");
    return Answer::ok(c.shell(QStringLiteral("ls ") + (showHidden ? QStringLiteral("-lha") : QStringLiteral("-lh"))
                              + QStringLiteral(" -- ") + Arg::shellQuoted(resolved) + suffix));
}

// The pattern is a find glob for the base name. Quoting keeps the shell from expanding it, so
// *.txt reaches find as written. Paths inside .git are filtered from the results, and at most 50
// lines come back.
Answer searchFiles(Context &c, const QString &pattern, const std::optional<QString> &path,
                   const std::optional<QString> &maxDepth)
{
    const QString resolved = c.resolvePath(path.value_or(QStringLiteral(".")));
    if (auto refused = c.boundaryViolation(resolved))
        return Answer::raised(QStringLiteral("Recusado: ") + *refused);
    const int depth = integerOr(maxDepth, 5);
    return Answer::ok(c.shell(QStringLiteral("find ") + Arg::shellQuoted(resolved) + QStringLiteral(" -maxdepth ")
                              + QString::number(depth) + QStringLiteral(" -name ") + Arg::shellQuoted(pattern)
                              + QStringLiteral(" -not -path '*/.git/*' 2>/dev/null | head -50")));
}

// Dropping grep's error stream keeps messages about unreadable files from mixing with the matches,
// and head limits the answer to 40 lines.
Answer searchContent(Context &c, const QString &pattern, const std::optional<QString> &path,
                     const std::optional<QString> &filePattern, bool caseSensitive)
{
    const QString resolved = c.resolvePath(path.value_or(QStringLiteral(".")));
    if (auto refused = c.boundaryViolation(resolved))
        return Answer::raised(QStringLiteral("Recusado: ") + *refused);
    // -e and "--": a pattern or path that begins with "-" is still a pattern and a path.
    QString command = QStringLiteral("grep -rn");
    if (!caseSensitive)
        command += QStringLiteral(" -i");
    // An empty file pattern counts as none, so no name filter is added.
    if (filePattern && !filePattern->isEmpty())
        command += QStringLiteral(" --include=") + Arg::shellQuoted(*filePattern);
    command += QStringLiteral(" -e ") + Arg::shellQuoted(pattern) + QStringLiteral(" -- ") + Arg::shellQuoted(resolved)
        + QStringLiteral(" 2>/dev/null | head -40");
    return Answer::ok(c.shell(command));
}

// The answer carries only a summary of the scan; the full snapshot goes to the inventory store,
// and snapshotId in the answer names it.
Answer inventoryDirectory(Context &c, const Args &arguments)
{
    const QString root = c.resolvePath(Arg::text(arguments, QStringLiteral("path"), QStringLiteral(".")));
    if (auto refused = c.boundaryViolation(root))
        return Answer::raised(QStringLiteral("Recusado: ") + *refused);
    // The clamp comes after the default is chosen and bounds what was asked: a max_depth of 0
    // becomes 1, and 500 becomes 64.
    const int depth = std::clamp(integerOr(Arg::optional(arguments, QStringLiteral("max_depth")), 12), 1, 64);
    const int entries = std::clamp(integerOr(Arg::optional(arguments, QStringLiteral("max_entries")), 20000), 1, 100000);
    const bool hidden = Arg::isTrue(arguments, QStringLiteral("include_hidden"));
    const auto snapshot = RecursiveInventoryService::scan(root, depth, entries, hidden);
    if (!snapshot)
        return Answer::raised(snapshot.error().description());
    // The store is optional: without one the summary is still answered, but the snapshot is not
    // kept.
    if (RecursiveInventoryStore *store = c.inventoryStore())
        store->put(*snapshot);

    const RecursiveInventorySummary &s = snapshot->summary;
    QList<std::pair<QString, int>> top(s.topLevelCounts.keyValueBegin(), s.topLevelCounts.keyValueEnd());
    // Largest count first and equal counts by name, which makes the cut to 40 below predictable.
    std::stable_sort(top.begin(), top.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QJsonArray topLevel;
    // topLevelOmitted reports what this limit leaves out: 45 names give 40 here and 5 omitted,
    // while 12 give 12 and 0.
    for (qsizetype i = 0; i < std::min<qsizetype>(top.size(), 40); ++i)
        topLevel.append(QJsonObject{{QStringLiteral("name"), prefixed(top[i].first, 80)},
                                    {QStringLiteral("items"), top[i].second}});
    QJsonObject extensions;
    for (auto it = s.extensionCounts.cbegin(); it != s.extensionCounts.cend(); ++it)
        extensions.insert(it.key(), it.value());
    QJsonArray largest;
    // Takes the first ten in the order the summary holds them; nothing is sorted here.
    for (qsizetype i = 0; i < std::min<qsizetype>(s.largestFiles.size(), 10); ++i)
        largest.append(QJsonObject{{QStringLiteral("path"), prefixed(s.largestFiles[i].relativePath, 160)},
                                   {QStringLiteral("bytes"), s.largestFiles[i].byteSize}});
    const QJsonObject result{
        {QStringLiteral("snapshotId"), snapshot->id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("rootPath"), snapshot->rootPath},
        {QStringLiteral("fileCount"), s.fileCount},
        {QStringLiteral("directoryCount"), s.directoryCount},
        {QStringLiteral("atomicPackageCount"), s.atomicPackageCount},
        {QStringLiteral("totalBytes"), s.totalBytes},
        {QStringLiteral("truncated"), s.truncated},
        {QStringLiteral("extensionCounts"), extensions},
        {QStringLiteral("topLevel"), topLevel},
        {QStringLiteral("topLevelOmitted"), int(std::max<qsizetype>(top.size() - 40, 0))},
        {QStringLiteral("largestFiles"), largest},
    };
    return Answer::ok(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
}

} // namespace orv::NativeTools
