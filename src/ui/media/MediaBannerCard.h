#pragma once
// The floating card the queues of media work show over the window: a leading spinner
// or symbol, a title over a detail line (or a whole message, selectable, scrolling past
// a few lines), buttons at the right, on a rounded card with a soft shadow. The banners
// fill it for each status of their queue. GUI thread.
#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace orv {

class ElidedLabel;
class MiniSpinner;

class MediaBannerCard : public QWidget {
    Q_OBJECT
public:
    QSize sizeHint() const override;

Q_SIGNALS:
    // The card appeared, changed size or went away; the host places it again.
    void layoutChanged();

protected:
    // `name` prefixes the object names of the title and detail ("<name>Title", "<name>Detail").
    MediaBannerCard(const QString &name, int maxWidth, QWidget *parent);

    // Buttons at the right, in the order they are made.
    QPushButton *addButton(const QString &text, const QString &objectName);
    QToolButton *addCloseButton(const QString &objectName);

    // The leading item: the spinner, a symbol in a colour, or nothing.
    void showSpinner();
    void showSymbol(const QString &symbol, const QColor &tint);
    // Title and detail (each hidden when empty); the detail with its line limit,
    // monospaced if asked.
    void setTexts(const QString &title, const QString &detail, int detailLines, bool monospacedDetail);
    // A text shown whole under the title instead of the detail (hidden when empty): an
    // error the user may need to read in full or copy.
    void setMessage(const QString &message);
    // Shows or hides the card and tells the host.
    void finish(bool visible);

    QLabel *title() const { return m_title; }
    ElidedLabel *detail() const { return m_detail; }
    QTextEdit *message() const;

    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxWidth;
    QHBoxLayout *m_row = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QLabel *m_mark = nullptr;
    QLabel *m_title = nullptr;
    ElidedLabel *m_detail = nullptr;
    class MessageView;
    MessageView *m_message = nullptr;
};

} // namespace orv
