#pragma once
// One history entry in a group section: the request and its time on a compact line
// that a click expands in place (commands and result), with "Reenviar", "Copiar" and,
// when the entry has step outputs, "Ver resultado". A double click, or "Ver resultado",
// opens the entry's detail sheet. Reads the entry only; replay goes through the action
// the section gives. GUI thread only.
#include "models/HistoryEntry.h"
#include "ui/history/HistoryDetailView.h"

#include "platform/DelayTimer.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace orv {

class ClipboardHistoryStore;
class ElidedLabel;
class TimerSource;

class HistoryRowView : public QWidget {
    Q_OBJECT
public:
    // `timers`: the system's when none.
    HistoryRowView(const HistoryEntry &entry, std::function<void()> onReplay, ClipboardHistoryStore &clipboard,
                   QWidget *parent = nullptr, TimerSource *timers = nullptr);
    ~HistoryRowView() override;

    const HistoryEntry &entry() const { return m_entry; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool isCopied() const { return m_copied; }
    // Opens the detail sheet (what a double click and "Ver resultado" do).
    void showDetail();
    HistoryDetailView *detailSheet() const { return m_detail; }

    QToolButton *replayButton() const { return m_replay; }
    QToolButton *copyButton() const { return m_copy; }
    // Null when the entry has no step outputs.
    QToolButton *viewResultButton() const { return m_viewResult; }
    ElidedLabel *inputLabel() const { return m_input; }
    ElidedLabel *collapsedSummary() const { return m_collapsedSummary; }
    QWidget *expandedContent() const { return m_expandedContent; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void copyFullText();
    void setCopied(bool copied);

    HistoryEntry m_entry;
    std::function<void()> m_onReplay;
    ClipboardHistoryStore &m_clipboard;
    bool m_expanded = false;
    bool m_hovered = false;
    bool m_copied = false;
    // A single click toggles once the double-click interval has passed without a second.
    DelayTimer m_clickTimer;
    bool m_afterDoubleClick = false; // the release that ends a double click toggles nothing

    ElidedLabel *m_input = nullptr;
    ElidedLabel *m_collapsedSummary = nullptr;
    QWidget *m_expandedContent = nullptr;
    QToolButton *m_replay = nullptr;
    QToolButton *m_copy = nullptr;
    QToolButton *m_viewResult = nullptr;
    QPointer<HistoryDetailView> m_detail;
};

} // namespace orv
