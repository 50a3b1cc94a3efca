/*
 * Helpers the disk views share: texts built from a DiskNode, the tooltip bubble, and the route a
 * file takes when it is opened. hoverText assembles its string from bytes, percent, shareOfParent
 * and isEnterable, so a change to one of them shows in the tooltip too. paintTooltip takes its box
 * from tooltipRect, which lets a caller find the bubble's place without painting it. No state is
 * kept between calls.
 */
#include "ui/disk/DiskViewSupport.h"

#include "app/TabOperations.h"
#include "editor/TextFileTypes.h"
#include "platform/ByteCount.h"
#include "platform/DesktopOpener.h"
#include "platform/DisplayFormat.h"
#include "ui/base/OrvTheme.h"
#include "ui/explorer/ExplorerOpener.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orv::DiskViewSupport {

QString idText(const DiskNode &node)
{
    return node.id().toString(QUuid::WithoutBraces).toUpper();
}

QString bytes(qint64 count)
{
    return formattedByteCount(count);
}

QString percent(double share)
{
    return DisplayFormat::percent(share, 1);
}

double shareOfParent(const DiskNode &node)
{
    const DiskNode *parent = node.parent();
    // Besides answering for a root, this keeps the division below from a zero divisor. Otherwise
    // 50 bytes in a parent of 200 give 25.0.
    if (!parent || parent->size < 1)
        return 100.0;
    return double(node.size) / double(parent->size) * 100.0;
}

bool isEnterable(const DiskNode &node)
{
    return node.isDirectory && !node.children().empty();
}

QString hoverText(const DiskNode &node)
{
    QString text = node.name() + u'\n' + (node.isDirectory ? QStringLiteral("Pasta") : QStringLiteral("Arquivo"))
        + QStringLiteral(" — ") + bytes(node.size) + QStringLiteral(" (") + percent(shareOfParent(node)) + u')';
    if (isEnterable(node))
        text += QStringLiteral("  •  clique para entrar");
    return text;
}

QString hardLinkText(const DiskNode &node, qsizetype maxPathLength)
{
    QString first = node.hardLinkOf();
    if (first.isEmpty())
        return {};
    // The end names the file, the start where it lies: the middle goes.
    const qsizetype keep = std::max<qsizetype>(8, maxPathLength) - 1;
    // With maxPathLength 31, keep is 30: a longer path becomes its first 10 characters, the
    // ellipsis and its last 20, 31 in all. The floor of 8 leaves 2 and 5 characters around the
    // ellipsis.
    if (first.size() > keep + 1)
        first = first.left(keep / 3) + u'…' + first.right(keep - keep / 3);
    return QStringLiteral("Link físico de ") + first;
}

namespace {

QFont tooltipFont(QFont font)
{
    font.setPointSizeF(10);
    return font;
}

} // namespace

QRectF tooltipRect(const QFont &font, const QString &text, QPointF anchor, double viewWidth, double marginX,
                   double minY)
{
    const QFontMetricsF metrics(tooltipFont(font));
    const QStringList lines = text.split(u'\n');
    double width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // The 16 and 8 are the padding of both sides together; paintTooltip insets its text by 8 and 4
    // to match.
    const QSizeF size(width + 16, metrics.height() * lines.size() + 8);
    // The right limit is applied last, so it wins in a view narrower than two margins: width 100
    // and margin 60 give x = 40.
    const double x = std::min(std::max(anchor.x(), marginX), viewWidth - marginX);
    const double y = std::max(anchor.y(), minY);
    return QRectF(x - size.width() / 2, y - size.height() / 2, size.width(), size.height());
}

void paintTooltip(QPainter &painter, const QString &text, QPointF anchor, double viewWidth, double marginX,
                  double minY)
{
    const QFont font = tooltipFont(painter.font());
    // Takes the painter's own font, since tooltipRect sets the tooltip size itself.
    const QRectF box = tooltipRect(painter.font(), text, anchor, viewWidth, marginX, minY);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, 2), 6, 6);
    painter.fillPath(shadow, QColor(0, 0, 0, 40));
    QPainterPath bubble;
    bubble.addRoundedRect(box, 6, 6);
    painter.fillPath(bubble, withAlpha(OrvTheme::surface(), 0.92));
    painter.setPen(QPen(OrvTheme::border(), 0.5));
    painter.drawPath(bubble);
    painter.setFont(font);
    painter.setPen(OrvTheme::textPrimary());
    painter.drawText(box.adjusted(8, 4, -8, -4), Qt::AlignCenter, text);
    painter.restore();
}

void openFile(TabOperations *tabs, const QString &path, const std::function<void(const QString &)> &onMessage)
{
    // Text files are settled first and never reach the classification; without tabs they are
    // dropped without a message.
    if (TextFileTypes::shouldOpenInternally(path)) {
        if (tabs)
            tabs->openFileInEditorRequested(path);
        return;
    }
    const auto kind = ExplorerOpener::classify(path);
    if (kind != ExplorerOpener::OpenKind::document) {
        if (onMessage)
            onMessage(ExplorerOpener::refusalText(path, kind));
        return;
    }
    DesktopOpener::openWithDefaultApplication(path);
}

void reveal(const QString &path)
{
    DesktopOpener::reveal(path);
}

} // namespace orv::DiskViewSupport
