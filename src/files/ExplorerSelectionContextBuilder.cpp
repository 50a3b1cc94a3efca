#include "files/ExplorerSelectionContextBuilder.h"

#include "files/FileItem.h"
#include "platform/PathText.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::ExplorerSelectionContextBuilder {

QString formatForPrompt(const QStringList &paths, int maxItems)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const QString standardized = PathText::standardized(path);
        if (!seen.contains(standardized)) {
            seen.insert(standardized);
            distinct.append(standardized);
        }
    }
    if (distinct.isEmpty())
        return {};

    const qsizetype shown = std::min<qsizetype>(std::max(maxItems, 1), distinct.size());
    const qsizetype total = distinct.size();
    QStringList lines;
    lines << u"=== SELEÇÃO ATIVA DO EXPLORER (%1 de %2) ==="_s.arg(shown).arg(total);
    for (const QString &path : distinct.mid(0, shown)) {
        // Links are followed: what the user meant is what they point at.
        const QFileInfo info(path);
        if (!info.exists())
            lines << u"- [ausente] "_s + path;
        else if (info.isDir())
            lines << u"- [pasta] "_s + path;
        else
            lines << u"- [arquivo, "_s + formattedByteCount(info.size()) + u"] "_s + path;
    }
    if (total > shown)
        lines << u"- \u2026 "_s + QString::number(total - shown) + u" item(ns) omitido(s) por limite de contexto"_s;
    lines << u"Use estes caminhos como alvo quando o pedido disser \"estes\", \"selecionados\" ou equivalente."_s;
    return lines.join(u'\n');
}

} // namespace orv::ExplorerSelectionContextBuilder
