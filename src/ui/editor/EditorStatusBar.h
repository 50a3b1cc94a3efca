#pragma once
// The one-line strip under an editor tab: save state, caret, line count, size, the line
// ending (a menu that sets it), encoding, language, the file menu (copy the path, copy
// it home-relative, show it in the file manager), indexing progress of big files, the
// reload button while the file changed on disk, and "Salvar". It keeps no state: all
// comes from the tab's controller and buffer. GUI thread.
#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;
class QPushButton;
class QWidget;

namespace orv {

class TextEditorTabController;

class EditorStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit EditorStatusBar(TextEditorTabController &controller, QWidget *parent = nullptr);

    // "Indexando 42%": the progress × 100 truncated.
    static QString indexingText(double progress);

    void refresh();

private:
    TextEditorTabController &m_controller;
    QWidget *m_dirtyDot = nullptr;
    QLabel *m_savedMark = nullptr;
    QLabel *m_saveState = nullptr;
    QLabel *m_caret = nullptr;
    QLabel *m_lines = nullptr;
    QLabel *m_size = nullptr;
    QToolButton *m_lineEnding = nullptr;
    QLabel *m_encoding = nullptr;
    QLabel *m_language = nullptr;
    QWidget *m_fileSeparator = nullptr;
    QToolButton *m_fileMenu = nullptr;
    QWidget *m_indexing = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_indexingText = nullptr;
    QPushButton *m_reload = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace orv
