#pragma once
// The two containers every settings page is built from. SettingsScroll is the page: a
// vertical scroll area whose column (16 apart, 20 inset) spans the whole width on the
// window background. SettingsSection is one titled group: a header with a symbol and
// the title, a rounded card (radius 10, 14 inset, rows 12 apart, hairline outline)
// holding the rows, and an optional caption under the card that wraps and is never
// cut off. They keep no state and read no setting. HotKeyBadge shows a key combination
// as a key cap. GUI thread.
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

namespace orv {

class SettingsSection : public QWidget {
    Q_OBJECT
public:
    // `title` is shown as given; `icon` is a symbol name; an empty `caption` shows none.
    SettingsSection(const QString &title, const QString &icon, const QString &caption, QWidget *parent = nullptr);

    // The card's column: the section's rows go here.
    QVBoxLayout *content() const { return m_content; }
    QString title() const;
    // Null without a caption.
    QLabel *caption() const { return m_caption; }

private:
    QVBoxLayout *m_content = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_caption = nullptr;
};

class SettingsScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsScroll(QWidget *parent = nullptr);

    // The page's column: sections go here, top to bottom.
    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column = nullptr;
};

// The text of a key combination, already formatted, in a rounded key cap (12-point
// monospaced medium text, 10 by 4 inset, radius 5, a faint fill and a hairline outline).
class HotKeyBadge : public QLabel {
    Q_OBJECT
public:
    explicit HotKeyBadge(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace orv
