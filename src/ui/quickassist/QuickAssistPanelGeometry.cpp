/*
 * Converts a frame between text and rectangle and fits it to the screens attached now. frame()
 * takes what decode() yields, a rectangle or nothing: a rectangle goes through clamped(), which
 * asks bestScreen() where it belongs, and nothing leads to a first place computed from the
 * pointer. No state is kept between calls.
 */
#include "ui/quickassist/QuickAssistPanelGeometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orv::QuickAssistPanelGeometry {

std::optional<QRectF> decode(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // Only the numbers are read, in order: "{{640, 220.4}, {640, 500}}" gives 640, 220.4, 640 and
    // 500, whatever stands between them. nan and inf are matched as well, so that the finite check
    // below meets them and refuses the text.
    static const QRegularExpression number(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|nan|inf)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QList<double> values;
    for (auto it = number.globalMatch(*text); it.hasNext();)
        values.append(it.next().captured(0).toDouble());
    if (values.size() != 4)
        return std::nullopt;
    for (double v : values) {
        if (!std::isfinite(v))
            return std::nullopt;
    }
    if (!(values[2] > 0) || !(values[3] > 0))
        return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

QString encode(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(rect.x(), 0, 'g', 12)
        .arg(rect.y(), 0, 'g', 12)
        .arg(rect.width(), 0, 'g', 12)
        .arg(rect.height(), 0, 'g', 12);
}

std::optional<QRectF> bestScreen(const QRectF &rect, const QList<QRectF> &screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    const QPointF centre = rect.center();
    for (const QRectF &screen : screens) {
        // Half-open like the platform's point test: the far edges belong to the neighbour.
        if (centre.x() >= screen.left() && centre.x() < screen.right() && centre.y() >= screen.top()
            && centre.y() < screen.bottom())
            return screen;
    }
    const auto area = [&rect](const QRectF &screen) {
        const qreal w = std::min(rect.right(), screen.right()) - std::max(rect.left(), screen.left());
        const qreal h = std::min(rect.bottom(), screen.bottom()) - std::max(rect.top(), screen.top());
        // Each side is cut at zero before multiplying; two negative gaps, say -100 and -50, would
        // otherwise give an untouched screen an area of 5000.
        return std::max<qreal>(w, 0) * std::max<qreal>(h, 0);
    };
    QRectF best = screens.first();
    qreal bestArea = area(best);
    for (const QRectF &screen : screens) {
        if (const qreal a = area(screen); a > bestArea) {
            best = screen;
            bestArea = a;
        }
    }
    return best;
}

QRectF clamped(const QRectF &rect, const QList<QRectF> &screens)
{
    // Without screens the rectangle serves as its own screen.
    const QRectF screen = bestScreen(rect, screens).value_or(rect);
    const qreal width = std::min(std::max(rect.width(), kMinimumWidth), std::max(screen.width(), kMinimumWidth));
    const qreal height = std::min(std::max(rect.height(), kMinimumHeight), std::max(screen.height(), kMinimumHeight));
    // The far edge is applied last and so decides. On a screen from 0 to 1920 a 640 wide panel
    // saved at x 1800 moves to 1280; on one only 400 wide the minimum of 480 gives x = -80.
    qreal x = std::max(rect.x(), screen.left());
    x = std::min(screen.right() - width, x);
    qreal y = std::max(rect.y(), screen.top());
    y = std::min(screen.bottom() - height, y);
    return QRectF(x, y, width, height);
}

QRectF frame(const std::optional<QRectF> &saved, QPointF mouse, const QList<QRectF> &screens)
{
    if (saved)
        return clamped(*saved, screens);
    QRectF screen(0, 0, kDefaultWidth, kDefaultHeight);
    if (!screens.isEmpty()) {
        screen = screens.first();
        for (const QRectF &s : screens) {
            // Both edges count here, so on a border shared by two screens the earlier one is
            // taken; a pointer outside them all leaves the first.
            if (mouse.x() >= s.left() && mouse.x() <= s.right() && mouse.y() >= s.top() && mouse.y() <= s.bottom()) {
                screen = s;
                break;
            }
        }
    }
    const qreal width = std::min(screen.width(), kDefaultWidth);
    const qreal height = std::min(screen.height(), kDefaultHeight);
    // On a 1920 by 1080 screen at the origin x is (1920 - 640) * 0.5 = 640 and y is (1080 - 500) *
    // 0.38 = 220.4.
    return QRectF(screen.x() + (screen.width() - width) * 0.5, screen.y() + (screen.height() - height) * kTopShare,
                  width, height);
}

} // namespace orv::QuickAssistPanelGeometry
