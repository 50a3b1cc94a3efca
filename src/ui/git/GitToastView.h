#pragma once
// The git tab's transient message: a small card with a green check or a red cross and
// the text. An error also offers to copy its whole text (the button or a click on the
// card) and, when it can be dismissed, a close button. GUI thread.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace orv {

class GitToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCopyFeedbackMs = 1500;

    GitToastView(QString message, bool isError, std::function<void()> onDismiss, QWidget *parent = nullptr);
    // Takes the shown toast away, leaving `toast` empty: hidden now, deleted on the next
    // turn. Deleted at once, a card closed by its own button went inside that click, and
    // the window kept the card's pixels over the widgets below it.
    static void discard(QPointer<GitToastView> &toast);

    const QString &message() const { return m_message; }
    bool isError() const { return m_isError; }
    bool didCopy() const { return m_didCopy; }
    void copyMessage();
    QToolButton *copyButton() const { return m_copy; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *messageLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateCopyLabel();

    QString m_message;
    bool m_isError = false;
    std::function<void()> m_onDismiss;
    bool m_didCopy = false;
    QLabel *m_text = nullptr;
    QToolButton *m_copy = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace orv
