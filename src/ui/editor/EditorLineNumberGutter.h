#pragma once
// The strip at the left of the small-file editor with the number of each visible line:
// 48 points wide whatever the line count, numbers right-aligned 8 points from its
// edge, one point smaller than the text (at least 10), every row of a wrapped line
// numbered alike. It reads the text view's layout on every paint and takes no input.
// GUI thread.
#include <QPointer>
#include <QWidget>

namespace orv {

class OrvEditorTextView;

class EditorLineNumberGutter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 48;

    explicit EditorLineNumberGutter(OrvEditorTextView *textView);

    // The numbers drawn at the last paint, top to bottom (for tests).
    const QList<int> &lastDrawnNumbers() const { return m_drawn; }
    static qreal numberPointSize(qreal textPointSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<OrvEditorTextView> m_textView;
    QList<int> m_drawn;
};

} // namespace orv
