#pragma once
// One continuity note as the card and the detail view show it: its caption, and below
// it a plain-text field that grows from one to three lines as the text wraps, then
// scrolls. The text is kept exactly as typed. GUI thread only.
#include "ui/workspaces/WorkspaceContinuityLogic.h"

#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QPlainTextEdit;

namespace orv {

class WorkspaceNoteField : public QWidget {
    Q_OBJECT
public:
    WorkspaceNoteField(const QString &caption, const QString &text, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString caption() const;
    QPlainTextEdit *editor() const { return m_editor; }

    static constexpr int kMinimumLines = 1;
    static constexpr int kMaximumLines = 3;
    // The lines the field shows now.
    int visibleLines() const;

private:
    void fitHeight();

    QLabel *m_caption = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    int m_visibleLines = kMinimumLines;
};

// The three notes with their captions, in their order: the continuity card and the
// detail view's section edit the same three.
struct ContinuityNoteFields {
    // Made from `stored` and added to `column` one after another.
    static ContinuityNoteFields add(QBoxLayout *column, const ContinuityTexts &stored, QWidget *parent);
    // As typed.
    ContinuityTexts texts() const;

    WorkspaceNoteField *objective = nullptr;
    WorkspaceNoteField *lastResult = nullptr;
    WorkspaceNoteField *nextStep = nullptr;
};

} // namespace orv
