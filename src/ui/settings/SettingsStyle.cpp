/*
 * Builds the labels, buttons, rows and cards that settings panes are assembled from, so that
 * fonts, colours and spacing are set in one place. The free functions return new objects and keep
 * no state; the parent argument, or the layout a result is added to, takes ownership. `label` and
 * `smallButton` are the base of the labelled row, the coloured buttons and the section card.
 * Switch and RoundedFrame paint themselves in full, without the platform style.
 */
#include "ui/settings/SettingsStyle.h"

#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::SettingsStyle {

QLabel *label(const QString &text, qreal points, const QColor &color, QWidget *parent, int weight, bool monospaced)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont base = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : l->font();
    // The system's fixed font brings its own size. It takes the label's here, so both families
    // enter scaledFont with the same starting size.
    if (monospaced)
        base.setPointSizeF(l->font().pointSizeF());
    l->setFont(scaledFont(base, points, QFont::Weight(weight)));
    OrvTheme::setTextColor(l, color);
    return l;
}

QPushButton *smallButton(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    if (!symbol.isEmpty())
        b->setIcon(symbolIcon(symbol));
    b->setFont(scaledFont(b->font(), 11));
    return b;
}

QPushButton *iconButton(const QString &symbol, const QColor &tint, const QString &tooltip, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setFlat(true);
    b->setIcon(symbolIcon(symbol, tint));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setFixedSize(26, 26);
    return b;
}

// The returned layout has no parent: the caller must add it to one, which also puts `control`
// under that layout's widget.
QHBoxLayout *labelledRow(const QString &text, QWidget *control, QWidget *labelParent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    QLabel *name = label(text, 13, OrvTheme::textPrimary(), labelParent);
    name->setMinimumWidth(90);
    // With a buddy, an ampersand in the text marks a shortcut key that moves the focus to the
    // control.
    name->setBuddy(control);
    row->addWidget(name);
    row->addWidget(control);
    row->addStretch(1);
    return row;
}

QPushButton *destructiveButton(const QString &text, QWidget *parent)
{
    QPushButton *b = smallButton(text, {}, parent);
    QPalette p = b->palette();
    // No group is named, so the red is set for the disabled state too, unlike the colours in
    // prominentButton().
    p.setColor(QPalette::ButtonText, OrvTheme::red());
    b->setPalette(p);
    return b;
}

QPushButton *prominentButton(const QString &text, QWidget *parent)
{
    QPushButton *b = smallButton(text, {}, parent);
    QPalette p = b->palette();
    // Enabled only: a disabled button keeps the style's greyed look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Button, OrvTheme::accent());
        p.setColor(group, QPalette::ButtonText, Qt::white);
    }
    b->setPalette(p);
    b->setDefault(false);
    return b;
}

namespace {
constexpr int kSwitchWidth = 30;
constexpr int kSwitchHeight = 18;
constexpr int kSwitchGap = 10;
} // namespace

Switch::Switch(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

// The spare 4 leaves 2 px on each side of the track. A text 100 px wide in a font 16 px high gives
// 100 + 10 + 30 + 4 = 144 by 18 + 4 = 22; without text the gap goes too and the size is 34 by 22.
QSize Switch::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + kSwitchGap;
    return {textWidth + kSwitchWidth + 4, std::max(metrics.height(), kSwitchHeight) + 4};
}

// A check box normally takes clicks only where the style places its indicator and text. The track
// is drawn at the other end, so the whole area has to count.
bool Switch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF track(width() - kSwitchWidth - 2, (height() - kSwitchHeight) / 2.0, kSwitchWidth, kSwitchHeight);
    QColor trackColor = on ? OrvTheme::accent() : withAlpha(OrvTheme::textSecondary(), 0.35);
    if (!isEnabled())
        trackColor = withAlpha(trackColor, 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, kSwitchHeight / 2.0, kSwitchHeight / 2.0);
    const qreal knob = kSwitchHeight - 4;
    // A QRectF's right() is left plus width. In a widget 100 px wide the track runs from 68 to 98,
    // and the 14 px knob starts at 82 when on and at 70 when off.
    const qreal knobX = on ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    p.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(OrvTheme::accent(), 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kSwitchHeight / 2.0 + 1.5, kSwitchHeight / 2.0 + 1.5);
    }
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? OrvTheme::textPrimary() : OrvTheme::textSecondary());
        p.setFont(font());
        p.drawText(QRectF(0, 0, track.left() - kSwitchGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

RoundedFrame::RoundedFrame(qreal radius, QColor fill, QColor stroke, QWidget *parent)
    : QFrame(parent), m_radius(radius), m_fill(std::move(fill)), m_stroke(std::move(stroke))
{
}

void RoundedFrame::setColors(QColor fill, QColor stroke)
{
    m_fill = std::move(fill);
    m_stroke = std::move(stroke);
    update();
}

void RoundedFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_stroke, 0.5));
    p.setBrush(m_fill);
    // The outline is centred on the path, so the inset keeps its outer half inside the widget
    // instead of being clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

SectionCard::SectionCard(const QString &title, const QString &symbol, const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(symbol, 14, OrvTheme::textSecondary(), devicePixelRatioF()));
    header->addWidget(icon);
    m_title = label(title, 13, OrvTheme::textPrimary(), this, QFont::DemiBold);
    header->addWidget(m_title);
    header->addStretch();
    column->addLayout(header);
    auto *card = new RoundedFrame(10, palette().color(QPalette::Button), OrvTheme::border(), this);
    m_content = new QVBoxLayout(card);
    m_content->setContentsMargins(14, 14, 14, 14);
    m_content->setSpacing(12);
    column->addWidget(card);
    if (!caption.isEmpty()) {
        QLabel *c = label(caption, 11, OrvTheme::textSecondary(), this);
        c->setWordWrap(true);
        c->setContentsMargins(4, 0, 4, 0);
        column->addWidget(c);
    }
}

void SectionCard::setTitle(const QString &title)
{
    m_title->setText(title);
}

// Both times are made local before the days are compared. At UTC+2, 23:30 UTC on 4 May is 01:30 on
// 5 May, so it reads "01:30" during 5 May and "05/05" from the next day. An invalid date gives an
// empty string.
QString shortDate(const QDateTime &date, const QDateTime &now)
{
    const QDateTime local = date.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return local.toString(QStringLiteral("HH:mm"));
    return local.toString(QStringLiteral("dd/MM"));
}

} // namespace orv::SettingsStyle

#include "moc_SettingsStyle.cpp"
