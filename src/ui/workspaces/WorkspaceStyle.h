#pragma once
// What the workspace views share: labels in a scaled font size (ScaledFont) and a theme
// colour, buttons that never act as a dialog's default, the accent-filled button and
// the rounded box behind rows and cards. GUI thread only.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace orv::WorkspaceStyle {

// Plain text, never rich text.
QLabel *label(const QString &text, qreal points, QFont::Weight weight, const QColor &color,
              QWidget *parent);

// Neither default nor auto-default: inside a dialog, Return in a text field must only
// do what the field does.
QPushButton *button(const QString &text, QWidget *parent);
// The same, filled with the accent colour.
QPushButton *prominentButton(const QString &text, QWidget *parent);

QFont monospaced(qreal points);

// A rounded rectangle of one colour behind its children.
class RoundedBox : public QWidget {
public:
    RoundedBox(const QColor &fill, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
};

} // namespace orv::WorkspaceStyle
