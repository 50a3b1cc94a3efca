#pragma once
// The editing surface of a small file: a plain-text view over the engine's own
// document (so edits made through the engine show at once), the line-number gutter at
// its left, colouring by the file's language 0.25 s after the last change (computed off
// the GUI thread, never marking the buffer modified), and the tab controller told about
// edits and caret moves. ⌘S saves, ⌘F shows or hides the find bar, ⌘⌥F shows it with
// the replace row. While the engine still builds a large document in the background,
// the view shows the file's head read-only and takes the document when it is ready (or
// at once, when a key or a drop asks for it), keeping caret and scroll. GUI thread.
#include "editor/EditorDocumentLook.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <functional>
#include <memory>

namespace orv {

class DelayTimer;
class EditorColouring;
class EditorLineNumberGutter;
class SmallFileEngine;
class TextEditorTabController;
class TimerSource;

// The text view with the three key hooks (Ctrl for ⌘); a matching key is taken even
// when its hook is empty.
class OrvEditorTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit OrvEditorTextView(QWidget *parent = nullptr);

    std::function<void()> onCommandS;
    std::function<void()> onCommandF;
    std::function<void()> onCommandShiftF;

    // What the gutter reads of the layout.
    QTextBlock firstShownBlock() const { return firstVisibleBlock(); }
    QRectF blockGeometry(const QTextBlock &block) const { return blockBoundingGeometry(block); }
    QPointF contentOrigin() const { return contentOffset(); }
    // Room at the left of the text for the gutter.
    void setGutterWidth(int width) { setViewportMargins(width, 0, 0, 0); }

    // Which hook a key press reaches: 0 none, 1 save, 2 find bar, 3 find and replace.
    static int hookFor(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class SmallFileEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColouringDelayMs = 250;

    // `timers`: where the colouring delay takes its time; the system's when none.
    SmallFileEditorView(TextEditorTabController &controller, SmallFileEngine &engine, QWidget *parent = nullptr,
                        TimerSource *timers = nullptr);
    ~SmallFileEditorView() override;

    // This view's font, wrap mode and plain-text layout, for the engine to build each
    // document with (off the GUI thread for a large file): the view then changes none.
    static EditorDocumentLook documentLook();

    OrvEditorTextView *textView() const { return m_text; }
    EditorLineNumberGutter *gutter() const { return m_gutter; }
    // How many times the colouring ran (for tests).
    int colouringRuns() const { return m_colouringRuns; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachDocument();
    void scheduleColouring();
    void applyColouring();
    void placeGutter();

    TextEditorTabController &m_controller;
    SmallFileEngine &m_engine;
    OrvEditorTextView *m_text = nullptr;
    EditorLineNumberGutter *m_gutter = nullptr;
    EditorColouring *m_colouring = nullptr;
    std::unique_ptr<DelayTimer> m_colourTimer;
    quint64 m_colourTicket = 0;
    int m_colouringRuns = 0;
    bool m_colouringNow = false;
    bool m_attached = false;
};

} // namespace orv
