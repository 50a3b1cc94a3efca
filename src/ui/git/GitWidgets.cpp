/*
 * Builds the labels, flat buttons, waiting page and painted backgrounds of the git views from a
 * text or symbol name, a design size in points and a colour. Text and symbol sizes both pass
 * through font(), so they follow the same scaling. Colours are written into each widget's palette,
 * or into the pixmap for a symbol. The builders hand ownership to the parent they are given. Pill
 * draws its own rectangle and turns mouse events into signals.
 */
#include "ui/git/GitWidgets.h"

#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orv::GitWidgets {

QFont font(qreal points, QFont::Weight weight, bool monospaced)
{
    QFont base = QApplication::font();
    QFont result = scaledFont(base, points, weight);
    if (monospaced) {
        // The system's fixed font brings its own size, so it takes the already scaled size from
        // `result`; using `points` directly would make monospaced text differ from the text beside
        // it.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(result.pointSizeF());
        mono.setWeight(weight);
        return mono;
    }
    return result;
}

void setSymbol(QLabel *label, const QString &name, qreal points, const QColor &color)
{
    // The pixel size is 1.4 times the scaled point size, truncated, and at least 6: a scaled size
    // of 10 gives 14, while 4 gives 5.6, cut to 5 and raised to 6.
    const int size = qMax(6, int(font(points).pointSizeF() * 1.4));
    label->setPixmap(symbolPixmap(name, size, color, label->devicePixelRatioF()));
    // A pixmap cannot tell which symbol it shows, so the name is kept as a property.
    label->setProperty("symbol", name);
}

QLabel *symbol(const QString &name, qreal points, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    setSymbol(label, name, points, color);
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QLabel *text(const QString &content, qreal points, const QColor &color, QWidget *parent, QFont::Weight weight,
             bool monospaced)
{
    auto *label = new QLabel(content, parent);
    // QLabel guesses the format by default, and content that looks like HTML would be rendered as
    // markup instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(points, weight, monospaced));
    setLabelColor(label, color);
    return label;
}

QToolButton *iconButton(const QString &symbolName, qreal points, const QColor &color, const QString &tip, int frame,
                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    // The button shows no text, so the tip is also the name a screen reader gets.
    button->setAccessibleName(tip);
    const int size = qMax(6, int(font(points).pointSizeF() * 1.4));
    button->setIcon(QIcon(symbolPixmap(symbolName, size, color, button->devicePixelRatioF())));
    button->setIconSize(QSize(size, size));
    // The clickable square is independent of the icon: with a scaled size of 15 the icon is 21
    // wide inside the close button's frame of 28.
    button->setFixedSize(frame, frame);
    button->setProperty("symbol", symbolName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton *textButton(const QString &symbolName, const QString &label, qreal points, const QColor &color,
                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(symbolName.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    button->setText(label);
    button->setFont(font(points));
    if (!symbolName.isEmpty()) {
        const int size = qMax(6, int(font(points).pointSizeF() * 1.4));
        button->setIcon(QIcon(symbolPixmap(symbolName, size, color, button->devicePixelRatioF())));
        button->setIconSize(QSize(size, size));
    }
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void fill(QWidget *widget, const QColor &color)
{
    // A plain child widget does not paint its Window colour unless this is set, and the parent
    // would show through.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QWidget *divider(Qt::Orientation orientation, QWidget *parent)
{
    return dividerLine(orientation, parent);
}

QToolButton *sheetCloseButton(QDialog *sheet)
{
    QToolButton *close = iconButton(QStringLiteral("xmark.circle.fill"), 15, OrvTheme::textSecondary(),
                                    QStringLiteral("Fechar"), 28, sheet);
    QObject::connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    return close;
}

QWidget *waitingPage(const QString &message, qreal points, int spacing, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(spacing);
    // This stretch and the equal one at the end share the spare height, which centres the spinner
    // and text vertically.
    column->addStretch(1);
    column->addWidget(new MiniSpinner(page), 0, Qt::AlignHCenter);
    column->addWidget(text(message, points, OrvTheme::textSecondary(), page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

Pill::Pill(QWidget *parent) : QWidget(parent) {}

// An invalid colour switches its part off, so leaving out `stroke` gives a pill without an
// outline.
void Pill::setColors(const QColor &fillColor, const QColor &stroke, qreal strokeWidth)
{
    m_fill = fillColor;
    m_stroke = stroke;
    m_strokeWidth = strokeWidth;
    update();
}

void Pill::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void Pill::paintEvent(QPaintEvent *)
{
    if (!m_fill.isValid() && !m_stroke.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box moves in by half the stroke width, 0.25 per side
    // for 0.5; otherwise the outer half of the outline would be clipped.
    const QRectF box = QRectF(rect()).adjusted(m_strokeWidth / 2, m_strokeWidth / 2, -m_strokeWidth / 2,
                                               -m_strokeWidth / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    if (m_fill.isValid())
        painter.fillPath(path, m_fill);
    if (m_stroke.isValid() && m_strokeWidth > 0)
        painter.strokePath(path, QPen(m_stroke, m_strokeWidth));
}

void Pill::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging out of the pill before letting go cancels the click. A double click delivers two
    // releases, so clicked() is emitted for both, besides doubleClicked().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(event->modifiers());
    QWidget::mouseReleaseEvent(event);
}

void Pill::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace orv::GitWidgets

#include "moc_GitWidgets.cpp"
