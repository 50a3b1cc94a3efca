#pragma once
// The floating search panel of the main window, over a dimmed backdrop: one field
// searches the user's work ("Do seu trabalho") and the computer's file index ("No
// sistema") together. Up and Down move through every row shown, both sections in
// order; Return opens the selected one (Ctrl+Return reveals a file or folder), Escape or
// a click on the backdrop closes the panel. Screen readers get the shown rows, section
// headings included, as one list.
#include "files/FileSearchEngine.h"
#include "tools/UnifiedSearch.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace orv {

class ContentStores;
class GlobalSearchResultList;
class PanelState;
class TabOperations;
class WorkspaceState;

class GlobalSearchView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWorkDebounceMs = 160;
    static constexpr int kLocalLimit = 15;
    static constexpr int kBlockLimit = 10;
    static constexpr int kFileLimit = 20;

    // What the panel searches and what its rows open.
    struct Services {
        TabOperations &tabs;
        PanelState &panels;
        WorkspaceState &workspaces;
        ContentStores &contents;
    };

    // Covers `parent` entirely and follows its size.
    GlobalSearchView(Services services, std::function<void()> onDismiss, QWidget *parent);
    ~GlobalSearchView() override;

    FileSearchEngine &engine() { return m_engine; }
    QLineEdit *field() const { return m_field; }
    QList<UnifiedSearchResult> contextResults() const { return m_contextResults; }
    // The selected row: its section and its place in it; until Up or Down is pressed, the
    // first row shown.
    struct Selection {
        bool work = false; // "Do seu trabalho", else "No sistema"
        int index = 0;
        bool operator==(const Selection &) const = default;
    };
    std::optional<Selection> selection() const;
    // Which of "empty", "loading", "none", "results" is shown.
    QString contentState() const;

    void moveSelection(int step);
    void openSelected();
    void runContext(const UnifiedSearchResult &result);

    // Where the query shows in the name: start and length, cut on the name itself
    // (case ignored) so that the range always lies inside it; none when absent.
    static std::optional<std::pair<qsizetype, qsizetype>> highlightRange(const QString &name, const QString &query);

Q_SIGNALS:
    void contextResultsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void onTextChanged(const QString &text);
    void updateContextResults(const QString &text);
    void openResult(const FileSearchEngine::FileSearchResult &result);
    // The rows in the order shown: "Do seu trabalho" first.
    int rowCount() const;
    std::optional<Selection> rowAt(int position) const;
    void refresh();

    Services m_services;
    std::function<void()> m_onDismiss;
    FileSearchEngine m_engine;
    // Set by Up, Down or a click; none: the first row.
    std::optional<Selection> m_selected;
    QList<UnifiedSearchResult> m_contextResults;
    quint64 m_contextGeneration = 0;
    std::shared_ptr<std::atomic_bool> m_contextCancelled;

    QWidget *m_panel = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_busy = nullptr;
    QToolButton *m_clear = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_noResults = nullptr;
    GlobalSearchResultList *m_list = nullptr;
};

} // namespace orv
