#pragma once
// The history side panel at the right of the main window: "Histórico" with "Limpar"
// (asks first), "Expandir" (the history window) and a close button; the history
// grouped by conversation, the active tab's group first expanded and tinted; a 5-pixel
// handle that resizes it between 200 and 500 pixels (280 each time it is shown).
// Redraws when the history or a conversation title changes, when another tab is
// selected and when a tab its groups are named after changes. The root view supplies
// the replay and close actions. GUI thread only.
#include "models/HistoryEntry.h"
#include "ui/history/HistoryModalView.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace orv {

class HistoryGroupList;
class HistoryTabWatch;
class TimerSource;

class HistoryPanelView : public QWidget {
    Q_OBJECT
public:
    using Services = HistoryModalView::Services;
    using Replay = std::function<void(const HistoryEntry &)>;
    // Answers whether the history may be cleared; the default asks in a message box.
    using ConfirmClear = std::function<bool(QWidget *parent)>;

    // `timers`: where the rows tell a click from a double click; the system's when none.
    HistoryPanelView(Services services, Replay onReplay, std::function<void()> onClose,
                     QWidget *parent = nullptr, TimerSource *timers = nullptr);
    ~HistoryPanelView() override;

    void setConfirmClear(ConfirmClear confirm) { m_confirmClear = std::move(confirm); }

    double panelWidth() const { return m_width; }
    // A drag of the handle by `dx` pixels.
    void dragHandle(double dx);
    // Opens the history window (what "Expandir" and a double click on the header do).
    void showModal();
    HistoryModalView *modal() const { return m_modal; }
    // Asks, then empties the history and deletes its file ("Limpar").
    void clearHistory();
    void refresh();

    QToolButton *clearButton() const { return m_clear; }
    QToolButton *expandButton() const { return m_expand; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *emptyState() const { return m_empty; }
    HistoryGroupList *groupList() const { return m_list; }
    QWidget *resizeHandle() const { return m_handle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyWidth();

    Services m_services;
    Replay m_onReplay;
    std::function<void()> m_onClose;
    ConfirmClear m_confirmClear;
    double m_width;

    QWidget *m_column = nullptr;
    QWidget *m_header = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_expand = nullptr;
    QToolButton *m_close = nullptr;
    QStackedLayout *m_content = nullptr;
    QWidget *m_empty = nullptr;
    HistoryGroupList *m_list = nullptr;
    QWidget *m_handle = nullptr;
    HistoryTabWatch *m_tabWatch = nullptr;
    QPointer<HistoryModalView> m_modal;
    double m_dragStartX = 0;
};

} // namespace orv
