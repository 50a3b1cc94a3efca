/*
 * Renders a mosaic tree as the indented Portuguese text block that goes into a prompt.
 * formatForPrompt() writes the header, lets walk() add one line per split and pane, and closes
 * with fixed instructions. Without a layout it gives only the base directory.
 */
#include "models/MosaicContextBuilder.h"

#include "platform/Uuid.h"

#include <QStringList>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace orv::MosaicContextBuilder {

namespace {

// Truncated toward zero, so 0.29 prints 28 and 71. A ratio from a hand-edited file
// may be huge or not finite; it is pinned to the 64-bit range instead of overflowing.
QString percent(double fraction)
{
    const double value = std::trunc(fraction * 100.0);
    // NaN compares false with everything, so it would slip past both limits below and reach the
    // integer cast, where its result is undefined.
    if (std::isnan(value))
        return u"0"_s;
    constexpr double limit = 9223372036854775807.0; // rounds to 2^63
    // Equality must be caught as well: the limit is 2^63, one more than the largest qint64.
    if (value >= limit)
        return QString::number(std::numeric_limits<qint64>::max());
    if (value <= -limit)
        return QString::number(std::numeric_limits<qint64>::min());
    return QString::number(qint64(value));
}

// Depth first, the split's own line before its children, two spaces per level. `paneCounter` is
// shared by the whole walk, so panes are numbered 1, 2, 3 in reading order whatever their depth.
void walk(const MosaicNode &node, int depth, int &paneCounter, const std::optional<QUuid> &focused,
          QStringList &lines)
{
    const QString indent(depth * 2, u' ');
    if (node.isSplit()) {
        lines.append(indent + u"Split "_s + toRaw(node.axis()) + u" ("_s + percent(node.ratio()) + u"% / "_s +
                     percent(1.0 - node.ratio()) + u"%):"_s);
        walk(node.first(), depth + 1, paneCounter, focused, lines);
        walk(node.second(), depth + 1, paneCounter, focused, lines);
        return;
    }
    ++paneCounter;
    QString line =
        indent + u"Painel "_s + QString::number(paneCounter) + u" ["_s + uuidText(node.id()).left(8);
    if (node.content().isTerminal())
        line += u"]: Terminal"_s;
    else
        line += u"]: Explorer → "_s + node.content().directory;
    // With no focus, or a focused id that is not in this tree, no line gets the mark.
    if (focused && *focused == node.id())
        line += u" ← FOCO"_s;
    lines.append(line);
}

} // namespace

QString formatForPrompt(const std::optional<MosaicNode> &layout, const std::optional<QUuid> &focusedPaneId,
                        const QString &directory)
{
    if (!layout) {
        return u"=== MOSAICO ATIVO ===\nLayout indisponível. Diretório base da aba: "_s + directory +
               u"\n=== FIM MOSAICO ==="_s;
    }
    QStringList lines{
        u"=== MOSAICO ATIVO ==="_s,
        u"Diretório base da aba: "_s + directory,
        u"Comandos de terminal vão para o PAINEL EM FOCO (não necessariamente o primeiro)."_s,
        QString(),
        u"Layout:"_s,
    };
    int paneCounter = 0;
    walk(*layout, 0, paneCounter, focusedPaneId, lines);
    lines
        << QString() << u"INSTRUÇÕES:"_s
        << u"- 'aqui', 'nesta pasta', 'no explorer' → painel Explorer em foco ou único."_s
        << u"- Comandos shell → painel Terminal em foco."_s
        << u"- Para listar arquivos do explorer sem shell, prefira fileActions ou read_file no path do painel."_s
        << u"=== FIM MOSAICO ==="_s;
    return lines.join(u'\n');
}

} // namespace orv::MosaicContextBuilder
