#pragma once
// What the drop-down terminal shows: a second tab strip, the active tab's content and,
// while the agent has something to show, a 4-point splitter and the results pane (plan
// preview over the run's results), then the input bar; the sudo, missing-tool and
// dry-run questions come up as sheets over it. It keeps no state of its own beyond the
// splitter's share: everything is read from the one AppState the main window shows.
// Its terminal views are its own (a window's views), over the same sessions.
// GUI thread only.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QDialog;

namespace orv {

class AgentRequestSink;
class AppState;
class MosaicPresetStore;
class PathProbe;
class RecentDirectoriesStore;
class StandardDefaults;
class InlineResultsView;
class InputBarView;
class MCPManager;
class AgentQuestionSheets;
class PlanPreviewView;
class TabViewRegistry;
class TerminalContainerView;
class TerminalViewRegistry;

class DropDownContentView : public QWidget {
    Q_OBJECT
public:
    // The stores the tab strip, the tab content and the input bar share with the main
    // window; none: the shared instances.
    struct Services {
        std::shared_ptr<const TabViewRegistry> tabViews;
        MosaicPresetStore *presets = nullptr;
        RecentDirectoriesStore *recents = nullptr;
        StandardDefaults *defaults = nullptr;
        PathProbe *probe = nullptr;
        // The MCP servers' statuses on the input bar's @-popup; none: no status shows.
        MCPManager *mcp = nullptr;
    };
    DropDownContentView(AppState &state, Services services, QWidget *parent = nullptr);
    ~DropDownContentView() override;

    double terminalRatio() const { return m_ratio; }
    bool resultsShown() const { return m_resultsShown; }
    QWidget *splitter() const { return m_splitter; }
    InputBarView *inputBar() const { return m_inputBar; }
    TerminalContainerView *tabContainer() const { return m_tabContainer; }

    // The keyboard goes to the input bar (after every slide-down).
    void focusInputBar();
    // The questions that wait while the panel was hidden come up now.
    void syncSheets();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void arrange();
    void onDryRunFlagChanged();

    AppState &m_state;
    Services m_services;
    // Destroyed before the child widgets that host them.
    std::unique_ptr<TerminalViewRegistry> m_terminalViews;
    std::unique_ptr<AgentRequestSink> m_sink;

    QWidget *m_area = nullptr;
    TerminalContainerView *m_tabContainer = nullptr;
    QWidget *m_splitter = nullptr;
    QWidget *m_resultsPane = nullptr;
    PlanPreviewView *m_planPreview = nullptr;
    InlineResultsView *m_results = nullptr;
    InputBarView *m_inputBar = nullptr;
    AgentQuestionSheets *m_sheets = nullptr;
    QPointer<QDialog> m_dryRunSheet;

    double m_ratio;
    bool m_resultsShown = false;
    std::optional<double> m_dragStartRatio;
    double m_dragStartY = 0;
};

} // namespace orv
