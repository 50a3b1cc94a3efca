/*
 * Turns the selected paths into a text block: standardise them and drop repeats, cap the list,
 * then look up each listed path on disk and label it. Repeats go before the cap, so both numbers
 * in the heading count distinct paths. Listed paths pass through escapedForLine, which holds each
 * to one line.
 */
#include "files/ExplorerSelectionContextBuilder.h"

#include "files/FileItem.h"
#include "platform/PathText.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::ExplorerSelectionContextBuilder {

QString escapedForLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += u"\\n"_s;
        else if (u == u'\t')
            out += u"\\t"_s;
        else if (u == u'\r')
            out += u"\\r"_s;
        else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            out += u"\\u{%1}"_s.arg(int(u), 0, 16);
        else
            out += c;
    }
    return out;
}

QString formatForPrompt(const QStringList &paths, int maxItems, const QString &baseFolder)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const bool relative = !path.startsWith(u'/') && !baseFolder.isEmpty();
        const QString standardized = PathText::standardized(relative ? baseFolder + u'/' + path : path);
        // The set answers the membership test; the list keeps the order of first appearance.
        if (!seen.contains(standardized)) {
            seen.insert(standardized);
            distinct.append(standardized);
        }
    }
    if (distinct.isEmpty())
        return {};

    // With maxItems 0 and five distinct paths, one is shown, the heading says "1 de 5" and the
    // closing count says four were left out.
    const qsizetype shown = std::min<qsizetype>(std::max(maxItems, 1), distinct.size());
    const qsizetype total = distinct.size();
    QStringList lines;
    lines << u"=== SELEÇÃO ATIVA DO EXPLORER (%1 de %2) ==="_s.arg(shown).arg(total);
    for (const QString &path : distinct.mid(0, shown)) {
        // Links are followed: what the user meant is what they point at.
        const QFileInfo info(path);
        if (!info.exists())
            lines << u"- [ausente] "_s + escapedForLine(path);
        else if (info.isDir())
            lines << u"- [pasta] "_s + escapedForLine(path);
        else
            lines << u"- [arquivo, "_s + formattedByteCount(info.size()) + u"] "_s + escapedForLine(path);
    }
    if (total > shown)
        lines << u"- \u2026 "_s + QString::number(total - shown) + u" item(ns) omitido(s) por limite de contexto"_s;
    lines << u"Use estes caminhos como alvo quando o pedido disser \"estes\", \"selecionados\" ou equivalente."_s;
    return lines.join(u'\n');
}

} // namespace orv::ExplorerSelectionContextBuilder
