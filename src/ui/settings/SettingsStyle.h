#pragma once
// The pieces every settings pane draws with: section cards (a header of symbol and
// title, a rounded card, a caption under it), rounded rows, plain-text labels in the
// panes' point sizes, and the short date of the panes' rows.
#include <QCheckBox>
#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace orv::SettingsStyle {

// A plain-text label (never rich text) of `points` in the panes' scale.
QLabel *label(const QString &text, qreal points, const QColor &color, QWidget *parent = nullptr,
              int weight = 400, bool monospaced = false);
// A small push button with an optional symbol.
QPushButton *smallButton(const QString &text, const QString &symbol = {}, QWidget *parent = nullptr);
// A row of the label (leading, plain text) and the control after it, as the panes'
// labelled fields are laid out. The control keeps its own width.
QHBoxLayout *labelledRow(const QString &text, QWidget *control, QWidget *labelParent);
// A small button whose role is destructive: red text.
QPushButton *destructiveButton(const QString &text, QWidget *parent = nullptr);
// A small button whose role is the prominent one: filled with the accent.
QPushButton *prominentButton(const QString &text, QWidget *parent = nullptr);

// An on/off setting drawn as a switch: the text, then a rounded track with a knob at its
// trailing end. Checkable like any check box (toggled, click, keyboard).
class Switch : public QCheckBox {
    Q_OBJECT
public:
    explicit Switch(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// A borderless icon button of 22 x 22 points with a tooltip.
QPushButton *iconButton(const QString &symbol, const QColor &tint, const QString &tooltip, QWidget *parent = nullptr);

// A frame that paints a rounded rectangle filled with `fill` and outlined at 0.5 px.
class RoundedFrame : public QFrame {
    Q_OBJECT
public:
    RoundedFrame(qreal radius, QColor fill, QColor stroke, QWidget *parent = nullptr);
    void setColors(QColor fill, QColor stroke);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_stroke;
};

// Header (12-point symbol, 13-point semibold title), the card holding `content()` (a
// column 12 points apart, inset 14), and the 11-point caption under it.
class SectionCard : public QWidget {
    Q_OBJECT
public:
    SectionCard(const QString &title, const QString &symbol, const QString &caption, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }
    void setTitle(const QString &title);

private:
    QLabel *m_title = nullptr;
    QVBoxLayout *m_content = nullptr;
};

// "HH:mm" for a date of today (local time), "dd/MM" otherwise.
QString shortDate(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());

} // namespace orv::SettingsStyle
