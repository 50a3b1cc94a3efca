/*
 * Computes colours from palette roles and builds the hairline pen, the glass painters and the
 * divider on them. The status colours choose between two constants by the lightness of bg. The
 * glass painters prepare fill and pen once, then repeat the drawing for the bands that
 * paintInRowBands asks for. Hover cursors are a separate part, done by an event filter on the
 * widget.
 */
#include "ui/base/OrvTheme.h"

#include "ui/base/PaintBands.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QPointer>
#include <QWidget>

namespace orv {

namespace {

QPalette palette()
{
    return QGuiApplication::palette();
}

qreal materialOpacity(GlassMaterial material)
{
    switch (material) {
    case GlassMaterial::ultraThin:
        return 0.45;
    case GlassMaterial::thin:
        return 0.6;
    case GlassMaterial::regular:
        return 0.75;
    case GlassMaterial::thick:
        return 0.85;
    case GlassMaterial::ultraThick:
        return 0.93;
    }
    return 0.75;
}

QPen hairline()
{
    // Default stroke apart from the width: flat caps, miter joins, miter limit 10.
    QPen pen(OrvTheme::border(), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Remembers in m_inside whether the cursor is set, so a repeated Enter, or a Leave without an
// Enter, changes nothing.
class HoverCursorFilter final : public QObject {
public:
    HoverCursorFilter(QWidget *widget, const QCursor &cursor) : QObject(widget), m_cursor(cursor) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        if (event->type() == QEvent::Enter && !m_inside) {
            m_inside = true;
            widget->setCursor(m_cursor);
        } else if (event->type() == QEvent::Leave && m_inside) {
            m_inside = false;
            widget->unsetCursor();
        }
        // The event is watched, not consumed: the widget still handles its own enter and leave.
        return false;
    }

private:
    QCursor m_cursor;
    bool m_inside = false;
};

} // namespace

namespace OrvTheme {

QColor bg()
{
    return palette().color(QPalette::Window);
}

QColor surface()
{
    return palette().color(QPalette::Base);
}

QColor surfaceHover()
{
    // A grey between the surface and the text: light grey on light, dark grey on dark.
    return mixColors(palette().color(QPalette::Base), palette().color(QPalette::Text), 0.12);
}

QColor border()
{
    return withAlpha(palette().color(QPalette::WindowText), 0.12);
}

QColor textPrimary()
{
    return palette().color(QPalette::WindowText);
}

QColor textSecondary()
{
    return withAlpha(palette().color(QPalette::WindowText), 0.55);
}

QColor accent()
{
    return palette().color(QPalette::Highlight);
}

QColor accentDim()
{
    return withAlpha(accent(), 0.1);
}

static bool isDark()
{
    // Judged from the window colour in use, so a dark palette counts as dark whatever set it; a
    // lightness of exactly 0.5 counts as light.
    return bg().lightnessF() < 0.5;
}

QColor orange()
{
    return isDark() ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

QColor green()
{
    return isDark() ? QColor(48, 209, 88) : QColor(40, 167, 69);
}

QColor red()
{
    return isDark() ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Starts from the widget's own palette so that its other roles stay as they are.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace OrvTheme

QColor withAlpha(QColor color, qreal alpha)
{
    // Multiplies instead of replacing, so a translucent colour grows fainter: an opacity of 0.12
    // with an alpha of 0.5 ends at 0.06.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QColor mixColors(const QColor &from, const QColor &to, qreal amount)
{
    // Both colours are brought to RGB so that their channels can be mixed one by one; their alpha
    // is dropped. From white to black by 0.12, each channel becomes 1 + (0 - 1) * 0.12 = 0.88.
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * amount),
                            float(a.greenF() + (b.greenF() - a.greenF()) * amount),
                            float(a.blueF() + (b.blueF() - a.blueF()) * amount));
}

QFrame *dividerLine(Qt::Orientation orientation, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    // A plain frame line is drawn in WindowText, which is why that role gets the border colour
    // below. The colour is taken once, when the divider is made.
    frame->setFrameShadow(QFrame::Plain);
    if (orientation == Qt::Horizontal)
        frame->setFixedHeight(1);
    else
        frame->setFixedWidth(1);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::WindowText, OrvTheme::border());
    frame->setPalette(palette);
    return frame;
}

void paintGlassCard(QPainter &painter, const QRectF &rect, qreal cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    const QColor fill = withAlpha(OrvTheme::bg(), materialOpacity(GlassMaterial::regular));
    const QPen pen = hairline();
    // The callback may run several times, once for each band, so it draws the whole shape each
    // time and leaves the clip alone.
    paintInRowBands(painter, rect, [&] {
        painter.fillPath(shape, fill);
        painter.strokePath(shape, pen);
    });
    painter.restore();
}

void paintGlassBackground(QPainter &painter, const QRectF &rect, GlassMaterial material)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = withAlpha(OrvTheme::bg(), materialOpacity(material));
    painter.setPen(hairline());
    painter.setBrush(Qt::NoBrush);
    // The fill comes before the stroke within each band, so that the inner half of the border lies
    // on top of it.
    paintInRowBands(painter, rect, [&] {
        painter.fillRect(rect, fill);
        painter.drawRect(rect);
    });
    painter.restore();
}

void cursorOnHover(QWidget *widget, const QCursor &cursor)
{
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(new HoverCursorFilter(widget, cursor));
}

} // namespace orv
