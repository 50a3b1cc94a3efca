#pragma once
// The find and replace strip of an editor tab: query field (Return finds the next
// match), the match counter, "Aa" and ".*" switches, previous and next, the replace-row
// switch and close; the replace row with its field, "Substituir" and "Substituir Todos".
// While a big file's find or count runs, "Buscando 42%" and a button that stops it.
// It edits the controller's find state and calls its operations; each change of the
// query asks for one recount. Ctrl+G, Ctrl+Shift+G and Ctrl+Escape work anywhere in the
// tab. The find field takes the keyboard when the bar shows. GUI thread.
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace orv {

class TextEditorTabController;

class EditorFindReplaceBar : public QWidget {
    Q_OBJECT
public:
    // `shortcutScope` is the widget (the tab's content) whose keys the bar's shortcuts take.
    EditorFindReplaceBar(TextEditorTabController &controller, QWidget *shortcutScope, QWidget *parent = nullptr);

    // "0 ocorrências", "1 ocorrência", "7 ocorrências".
    static QString countText(int count);
    // "Buscando 42%": the share × 100 truncated.
    static QString progressText(double progress);

    QLineEdit *findField() const { return m_find; }
    void refresh();
    // Puts the keyboard in the find field (when the bar is shown).
    void focusFindField();

private:
    TextEditorTabController &m_controller;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_progress = nullptr;
    QToolButton *m_cancel = nullptr;
    QToolButton *m_case = nullptr;
    QToolButton *m_regex = nullptr;
    QToolButton *m_replaceToggle = nullptr;
    QWidget *m_replaceRow = nullptr;
};

} // namespace orv
