#pragma once
// The history window, a sheet over the main window: "Histórico Completo" with the count
// of entries and tabs shown, a search over each entry's request, commands, result and
// recorded tab title, and the matching entries grouped by conversation. Replaying an
// entry closes the window. Opened by the history panel. GUI thread only.
#include "models/HistoryEntry.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace orv {

class ClipboardHistoryStore;
class ConversationTitleStore;
class HistoryGroupList;
class HistoryState;
class HistoryTabWatch;
class TabListState;

class HistoryModalView : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{600, 400};
    static constexpr QSize kIdealSize{750, 550};

    // What the history views show: the history, the tabs its groups are named after
    // and the selected one, the conversations' titles; and where a row copies to.
    struct Services {
        HistoryState &history;
        TabListState &tabs;
        ConversationTitleStore &titles;
        ClipboardHistoryStore &clipboard;
    };

    HistoryModalView(Services services, std::function<void(const HistoryEntry &)> onReplay,
                     QWidget *parent = nullptr);

    void refresh();

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearSearchButton() const { return m_clearSearch; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyLabel() const { return m_emptyText; }
    HistoryGroupList *groupList() const { return m_list; }

private:
    Services m_services;
    std::function<void(const HistoryEntry &)> m_onReplay;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_emptyText = nullptr;
    HistoryGroupList *m_list = nullptr;
    HistoryTabWatch *m_tabWatch = nullptr;
};

} // namespace orv
