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

class AppState;
class ConversationTitleStore;
class HistoryGroupList;

class HistoryModalView : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{600, 400};
    static constexpr QSize kIdealSize{750, 550};

    HistoryModalView(AppState &state, ConversationTitleStore &titles, std::function<void(const HistoryEntry &)> onReplay,
                     QWidget *parent = nullptr);

    void refresh();

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearSearchButton() const { return m_clearSearch; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyLabel() const { return m_emptyText; }
    HistoryGroupList *groupList() const { return m_list; }

private:
    AppState &m_state;
    ConversationTitleStore &m_titles;
    std::function<void(const HistoryEntry &)> m_onReplay;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_emptyText = nullptr;
    HistoryGroupList *m_list = nullptr;
};

} // namespace orv
