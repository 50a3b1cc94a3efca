#pragma once
// One executed step in the entry detail sheet: a status dot, "Passo n", the command on
// one line, the exit code, a copy button for the step's output and a chevron that
// shows or hides the output (expanded when made). Green for exit code 0, red for any
// other. GUI thread only.
#include "models/HistoryEntry.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace orv {

class ClipboardHistoryStore;
class PlainButton;
class SymbolLabel;

class StepDetailCard : public QWidget {
    Q_OBJECT
public:
    StepDetailCard(int index, const HistoryStepOutput &step, ClipboardHistoryStore &clipboard, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool isCopied() const { return m_copied; }

    QLabel *exitLabel() const { return m_exit; }
    QLabel *commandLabel() const { return m_command; }
    PlainButton *copyButton() const { return m_copyButton; }
    PlainButton *expandButton() const { return m_expandButton; }
    QWidget *outputBox() const { return m_output; }
    QColor statusColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void copyOutput();
    void setCopied(bool copied);
    void fitCommand();

    HistoryStepOutput m_step;
    ClipboardHistoryStore &m_clipboard;
    bool m_expanded = true;
    bool m_copied = false;
    QLabel *m_command = nullptr;
    QLabel *m_exit = nullptr;
    PlainButton *m_copyButton = nullptr;
    SymbolLabel *m_copySymbol = nullptr;
    PlainButton *m_expandButton = nullptr;
    SymbolLabel *m_chevron = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_output = nullptr;
};

} // namespace orv
