#pragma once
// One conversation of the history: a header that expands and collapses the group,
// copies the whole conversation as Markdown and shows its entry count and last
// activity, and, while expanded, one row per entry, most recent first. The group of
// the active tab is tinted and starts expanded. setGroup() takes a newer version of
// the same group and keeps the section's and the rows' own state. GUI thread only.
#include "models/HistoryGrouper.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace orv {

class ClipboardHistoryStore;
class ElidedLabel;
class HistoryRowView;
class PlainButton;
class SymbolLabel;
class TimerSource;

class HistoryGroupSection : public QWidget {
    Q_OBJECT
public:
    HistoryGroupSection(const HistoryGroup &group, bool isActiveTab,
                        std::function<void(const HistoryEntry &)> onReplay, ClipboardHistoryStore &clipboard,
                        QWidget *parent = nullptr, TimerSource *timers = nullptr);
    ~HistoryGroupSection() override;

    void setGroup(const HistoryGroup &group, bool isActiveTab);
    const HistoryGroup &group() const { return m_group; }
    bool isActiveTab() const { return m_active; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool isCopiedAll() const { return m_copiedAll; }

    PlainButton *expandButton() const { return m_expandButton; }
    PlainButton *copyAllButton() const { return m_copyAllButton; }
    ElidedLabel *titleLabel() const { return m_title; }
    ElidedLabel *tabNameLabel() const { return m_tabName; }
    SymbolLabel *sparkles() const { return m_sparkles; }
    SymbolLabel *tabSymbol() const { return m_tabSymbol; }
    QLabel *countBadge() const { return m_count; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    // The rows on screen, in order; empty while collapsed.
    QList<HistoryRowView *> rows() const;

private:
    void refreshHeader();
    void rebuildRows();
    void copyAll();
    void setCopiedAll(bool copied);

    HistoryGroup m_group;
    bool m_active = false;
    bool m_expanded = false;
    bool m_copiedAll = false;
    std::function<void(const HistoryEntry &)> m_onReplay;
    ClipboardHistoryStore &m_clipboard;
    TimerSource *m_timers;

    QWidget *m_header = nullptr;
    PlainButton *m_expandButton = nullptr;
    SymbolLabel *m_chevron = nullptr;
    SymbolLabel *m_tabSymbol = nullptr;
    SymbolLabel *m_sparkles = nullptr;
    ElidedLabel *m_title = nullptr;
    ElidedLabel *m_tabName = nullptr;
    PlainButton *m_copyAllButton = nullptr;
    SymbolLabel *m_copyAllSymbol = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_rowsBox = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QHash<QUuid, HistoryRowView *> m_rows;
};

} // namespace orv
