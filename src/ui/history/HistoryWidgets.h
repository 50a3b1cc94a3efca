#pragma once
// Small pieces the history views share: a button whose label is a row of child widgets,
// a symbol drawn as a label, the clipboard write and the copied feedback.
// GUI thread only.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <functional>

class QHBoxLayout;

namespace orv {

// A button in the plain style: no bezel, the child widgets are the label and the whole
// rectangle takes the click.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }
    // Adds a widget to the label; it lets the clicks through to the button.
    void addToLabel(QWidget *widget);
    // A rounded fill behind the label; an invalid colour draws none.
    void setFill(const QColor &color, qreal radius);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row = nullptr;
    QColor m_fill;
    qreal m_radius = 0;
};

// A symbol as a tinted glyph of `size` pixels.
class SymbolLabel : public QLabel {
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, int size, const QColor &tint, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol, const QColor &tint);
    QString symbol() const { return m_symbol; }

private:
    QString m_symbol;
    int m_size;
};

// The fixed-pitch system font at `points` of the views' 13-point scale.
QFont historyMonospace(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal);

class ClipboardHistoryStore;

namespace HistoryCopy {
// Replaces the clipboard's text through the history's own write, which it does not record.
void toClipboard(ClipboardHistoryStore &clipboard, const QString &text);
// Calls `set(true)` now and `set(false)` after `ms` on `context`; the reset is never
// cancelled, so an earlier click's reset also ends a later click's feedback.
void flash(QObject *context, int ms, const std::function<void(bool)> &set);
} // namespace HistoryCopy

} // namespace orv
