#pragma once
// The small pieces every git view is built from: a tinted symbol, a label in a size,
// weight and colour of the design, a flat icon button, a painted background and a
// rounded pill. GUI thread.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QDialog;

namespace orv::GitWidgets {

QLabel *symbol(const QString &name, qreal points, const QColor &color, QWidget *parent);
void setSymbol(QLabel *label, const QString &name, qreal points, const QColor &color);
QLabel *text(const QString &text, qreal points, const QColor &color, QWidget *parent,
             QFont::Weight weight = QFont::Normal, bool monospaced = false);
void setLabelColor(QLabel *label, const QColor &color);
QFont font(qreal points, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// A flat button showing `symbol`, `frame` points square, with `tip` as its tool tip.
QToolButton *iconButton(const QString &symbol, qreal points, const QColor &color, const QString &tip, int frame,
                        QWidget *parent);
// A flat button with a symbol and a text beside it.
QToolButton *textButton(const QString &symbol, const QString &text, qreal points, const QColor &color,
                        QWidget *parent);
void fill(QWidget *widget, const QColor &color);
// A hairline row or column in the border colour.
QWidget *divider(Qt::Orientation orientation, QWidget *parent);
// The round close button of a sheet's header; it rejects `sheet`.
QToolButton *sheetCloseButton(QDialog *sheet);
// A page with a spinner above `text`, both centred, while a sheet waits for git.
QWidget *waitingPage(const QString &text, qreal points, int spacing, QWidget *parent);

// A frame that paints a rounded rectangle behind its children and reports clicks.
class Pill : public QWidget {
    Q_OBJECT
public:
    explicit Pill(QWidget *parent = nullptr);
    void setColors(const QColor &fill, const QColor &stroke = {}, qreal strokeWidth = 0.5);
    void setRadius(qreal radius);
    QColor fillColor() const { return m_fill; }

Q_SIGNALS:
    void clicked(Qt::KeyboardModifiers modifiers);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QColor m_fill;
    QColor m_stroke;
    qreal m_strokeWidth = 0.5;
    qreal m_radius = 4;
};

} // namespace orv::GitWidgets
