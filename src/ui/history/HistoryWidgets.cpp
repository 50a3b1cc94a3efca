/*
 * Gives the history views a button made of child widgets, a symbol label, a fixed-pitch font and
 * copy feedback. PlainButton takes its size hints from its row layout, so what addToLabel adds
 * decides them, and it paints only the fill itself. Copying with feedback takes two calls,
 * toClipboard and flash; neither triggers the other.
 */
#include "ui/history/HistoryWidgets.h"

#include "tools/ClipboardHistoryStore.h"

#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace orv {

PlainButton::PlainButton(QWidget *parent) : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click on it leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void PlainButton::addToLabel(QWidget *widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Children of a button draw in its ButtonText role; ours keep their own text colour.
    widget->setForegroundRole(QPalette::WindowText);
    m_row->addWidget(widget);
}

QSize PlainButton::sizeHint() const
{
    return m_row->sizeHint();
}

QSize PlainButton::minimumSizeHint() const
{
    return m_row->minimumSize();
}

void PlainButton::setFill(const QColor &color, qreal radius)
{
    m_fill = color;
    m_radius = radius;
    update();
}

// The child widgets are the label; only the optional fill is drawn here.
void PlainButton::paintEvent(QPaintEvent *)
{
    if (!m_fill.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_fill);
}

SymbolLabel::SymbolLabel(const QString &symbol, int size, const QColor &tint, QWidget *parent)
    : QLabel(parent), m_size(size)
{
    setFixedSize(size, size);
    setSymbol(symbol, tint);
}

void SymbolLabel::setSymbol(const QString &symbol, const QColor &tint)
{
    m_symbol = symbol;
    setPixmap(symbolPixmap(symbol, m_size, tint, devicePixelRatioF()));
}

QFont historyMonospace(const QFont &base, qreal points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The base font only yields a scaled size here; its family and style are dropped.
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    font.setWeight(weight);
    return font;
}

void HistoryCopy::toClipboard(ClipboardHistoryStore &clipboard, const QString &text)
{
    clipboard.copyText(text);
}

void HistoryCopy::flash(QObject *context, int ms, const std::function<void(bool)> &set)
{
    set(true);
    // The lambda copies `set`, since the reference may be gone when the timer fires. If `context`
    // is destroyed first, Qt drops the call.
    QTimer::singleShot(ms, context, [set] { set(false); });
}

} // namespace orv

#include "moc_HistoryWidgets.cpp"
