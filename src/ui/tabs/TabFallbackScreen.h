#pragma once
// The tab content container's own screens (no tab open, a mosaic without a layout, an
// editor file that cannot be opened, a view not part of this build): a column centred
// in the room, 12 points apart, with a large symbol, a title in the secondary colour,
// optional detail lines and a row of small buttons.
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orv {

class TabFallbackScreen : public QWidget {
    Q_OBJECT
public:
    TabFallbackScreen(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    // A line under the title: at most `maxWidth` wide, plain text.
    QLabel *addDetail(const QString &text, qreal points, const QColor &color, int maxWidth,
                      bool monospaced = false);
    QPushButton *addButton(const QString &text, bool prominent);

    QString title() const;

private:
    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QLabel *m_title = nullptr;
};

} // namespace orv
