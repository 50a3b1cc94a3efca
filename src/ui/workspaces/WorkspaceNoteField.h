#pragma once
// One continuity note as the card and the detail view show it: its caption, and below
// it a plain-text field that grows from one to three lines as the text wraps, then
// scrolls. The text is kept exactly as typed. GUI thread only.
#include <QString>
#include <QWidget>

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

} // namespace orv
