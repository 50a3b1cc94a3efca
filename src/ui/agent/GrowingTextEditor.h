#pragma once
// The input bar's multi-line text field: plain monospaced text that wraps at word
// boundaries and scrolls vertically inside the height the bar gives it. Return submits
// and Shift+Return breaks the line; Up and Down recall history only while the text has
// no line break; Escape is always taken; Tab asks the bar first and is typed only when
// the bar does not use it. GUI thread.
#include <QPlainTextEdit>

#include <functional>

namespace orv {

class GrowingTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit GrowingTextEditor(QWidget *parent = nullptr);

    // Replaces the content only when it differs, so typing never moves the caret.
    void setTextIfDifferent(const QString &text);
    void setDisabledEditing(bool disabled);

    std::function<void()> onSubmit;
    std::function<void()> onUpArrow;
    std::function<void()> onDownArrow;
    std::function<void()> onEscape;
    std::function<bool()> onTab;

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace orv
