/*
 * Small factories and one painted widget that give the workspace views the same fonts, colours and
 * button behaviour; the widgets made here belong to the parent passed in.
 */
#include "ui/workspaces/WorkspaceStyle.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>

namespace orv::WorkspaceStyle {

QLabel *label(const QString &text, qreal points, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // By default QLabel guesses the format, and a name such as "<b>x</b>" would lose its tags and
    // turn bold.
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaledFont(label->font(), points, weight));
    OrvTheme::setTextColor(label, color);
    return label;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Qt makes push buttons inside a QDialog auto-default unless told otherwise.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QPushButton *prominentButton(const QString &text, QWidget *parent)
{
    QPushButton *prominent = button(text, parent);
    QPalette palette = prominent->palette();
    palette.setColor(QPalette::Button, OrvTheme::accent());
    // HighlightedText is the palette's colour for text on a highlight, used here for contrast with
    // the accent fill.
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    prominent->setPalette(palette);
    return prominent;
}

QFont monospaced(qreal points)
{
    return scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), points);
}

RoundedBox::RoundedBox(const QColor &fill, qreal radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius)
{
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    // A fully transparent fill skips painting; the children still draw themselves.
    if (m_fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_fill);
}

} // namespace orv::WorkspaceStyle
