/*
 * Condenses a scanned tree into a small value and renders that value as a Portuguese text block
 * for a prompt. from() copies names, sizes and counts out of the nodes, so the snapshot holds no
 * pointer into the tree. formatForPrompt() works from the snapshot alone and passes disk names
 * through inlineText() before they enter a line. Each list is capped when the snapshot is built;
 * the files are cut once more when printed.
 */
#include "disk/DiskAnalyzerSnapshot.h"

#include "disk/DiskNode.h"
#include "platform/ByteCount.h"
#include "platform/VisibleText.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr qsizetype kChildren = 12;
constexpr qsizetype kFiles = 15;
// Lower than kFiles: the snapshot keeps up to 15 files, the prompt prints the first 10.
constexpr qsizetype kFilesShown = 10;
constexpr qsizetype kExtensions = 10;
constexpr qsizetype kReclaim = 12;

const QString kSeparator = u" \u2014 "_s;

// Names and paths come from the disk: none may start a line of its own in the block.
QString inlineText(const QString &text) { return VisibleText::shown(text, VisibleText::Lines::joined); }

// "/a/b.txt" gives "b.txt"; text without a slash comes back whole, and a trailing slash gives an
// empty string.
QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash >= 0 ? path.mid(slash + 1) : path;
}

} // namespace

DiskAnalyzerSnapshot DiskAnalyzerSnapshot::from(const DiskNode &root, const QString &directory,
                                                const QList<DiskReclaimFinding> &reclaim)
{
    DiskAnalyzerSnapshot s;
    s.directory = directory;
    s.totalBytes = root.size;
    s.itemCount = root.fileCount + root.folderCount;
    for (const DiskNodePtr &child : root.sortedChildren(kChildren))
        s.topChildren.append({child->name(), child->size, child->isDirectory});
    for (const DiskNodePtr &file : root.collectLargestFiles(kFiles))
        s.topFiles.append({file->path(), file->size});
    const std::vector<ExtensionAggregate> extensions = root.aggregateByExtension();
    // Takes entries from the front, so the order aggregateByExtension() returns decides which ones
    // survive the cap.
    for (std::size_t i = 0; i < extensions.size() && qsizetype(i) < kExtensions; ++i)
        s.topExtensions.append({extensions[i].ext, extensions[i].totalSize, extensions[i].count});
    // The caller's order is kept: of 20 findings the first 12 go in, with no sorting here.
    for (qsizetype i = 0; i < reclaim.size() && i < kReclaim; ++i) {
        const DiskReclaimFinding &f = reclaim.at(i);
        s.reclaim.append({f.title, f.bytes, toRaw(f.safety), f.timesSeen});
    }
    return s;
}

QString DiskContextBuilder::formatForPrompt(const std::optional<DiskAnalyzerSnapshot> &snapshot)
{
    const QString head = u"=== DISK ANALYZER ATIVO ==="_s;
    const QString tail = u"=== FIM DISK ANALYZER ==="_s;
    // Without a scan the block still has its head and tail, so its bounds stay the same in both
    // forms.
    if (!snapshot) {
        return head + u'\n' +
               u"(Scan ainda não concluído \u2014 use dados visíveis na UI ou comandos read-only como `du -sh` no diretório.)"_s +
               u'\n' + tail;
    }
    const DiskAnalyzerSnapshot &s = *snapshot;
    QStringList lines{head, u"Diretório analisado: "_s + inlineText(s.directory),
                      u"Tamanho total indexado: "_s + formattedByteCount(s.totalBytes),
                      u"Itens contabilizados: "_s + QString::number(s.itemCount)};
    // Each section is left out when its list is empty, so no heading stands alone. The newline
    // that opens a heading leaves a blank line before it once the lines are joined.
    if (!s.topChildren.isEmpty()) {
        lines << u"\nMaiores filhos diretos:"_s;
        for (const auto &child : s.topChildren) {
            lines << u"  ["_s + (child.isDirectory ? u"pasta"_s : u"arquivo"_s) + u"] "_s + inlineText(child.name) +
                         kSeparator + formattedByteCount(child.bytes);
        }
    }
    if (!s.topExtensions.isEmpty()) {
        lines << u"\nExtensões que mais consomem espaço:"_s;
        for (const auto &ext : s.topExtensions) {
            // The dot is added here: an ext of "mp4" prints as ".mp4".
            lines << u"  ."_s + inlineText(ext.ext) + u": "_s + formattedByteCount(ext.bytes) + u" ("_s +
                         QString::number(ext.count) + u" arquivos)"_s;
        }
    }
    if (!s.topFiles.isEmpty()) {
        lines << u"\nMaiores arquivos na árvore:"_s;
        for (qsizetype i = 0; i < s.topFiles.size() && i < kFilesShown; ++i) {
            const auto &file = s.topFiles.at(i);
            // Only the file name is printed, so two files of the same name in different folders
            // differ here by size alone.
            lines << u"  "_s + inlineText(lastComponent(file.path)) + kSeparator + formattedByteCount(file.bytes);
        }
    }
    if (!s.reclaim.isEmpty()) {
        lines << u"\nVilões conhecidos (varredura rápida + aprendizado):"_s;
        for (const auto &r : s.reclaim) {
            // The safety text needs no escaping when it comes from from(), which fills it with
            // toRaw() and not with a name off the disk.
            lines << u"  ["_s + r.safety + u"] "_s + inlineText(r.title) + kSeparator + formattedByteCount(r.bytes) +
                         u" (visto "_s + QString::number(r.timesSeen) + u"\u00D7)"_s;
        }
        // Explains the safety tags above, so it appears only along with the list.
        lines << u"Limpeza segura = safety safe. O resto exige confirmação do usuário."_s;
    }
    // Added for every snapshot, even when the reclaim section was left out.
    lines << u"\nINSTRUÇÕES: perguntas sobre 'o que ocupa espaço', 'limpar', 'apagar' referem-se a ESTE scan e à lista de vilões."_s;
    lines << tail;
    return lines.join(u'\n');
}

} // namespace orv
