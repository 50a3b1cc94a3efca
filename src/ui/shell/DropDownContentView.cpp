/*
 * Builds the drop-down's column of widgets and keeps it in step with the application state.
 * Signals from the agent sessions and the tab list lead to refresh(), which decides what shows,
 * and from there to arrange(), which sets the geometry. Resizes of the area and drags on the
 * splitter arrive through the event filter and end in arrange() as well. The dry-run sheet stays
 * outside this path and follows a flag of the panel state. One sink serves the plan preview, the
 * results, the input bar and that sheet.
 */
#include "ui/shell/DropDownContentView.h"

#include "app/AreaServices.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "app/DesktopServices.h"
#include "app/PanelState.h"
#include "app/TabListState.h"
#include "config/MosaicPresetStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/StandardDefaults.h"
#include "platform/PathProbe.h"
#include "terminal/CommandCompletionEngine.h"
#include "ui/agent/AgentQuestionSheets.h"
#include "ui/agent/AgentRunSink.h"
#include "ui/agent/DryRunPreviewView.h"
#include "ui/agent/InlineResultsView.h"
#include "ui/agent/InputBarView.h"
#include "ui/agent/PlanPreviewView.h"
#include "ui/base/OrvTheme.h"
#include "ui/shell/DropDownLogic.h"
#include "ui/shell/RootViewLogic.h"
#include "ui/shell/ShellInputBar.h"
#include "ui/tabs/TerminalContainerView.h"
#include "ui/tabs/TerminalTabsView.h"
#include "ui/terminal/TerminalViewRegistry.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace orv {

namespace {

// A bar of one colour and fixed height. It serves both as the hairline under the tab strip and as
// the splitter, whose mouse handling is in the owner's event filter.
class Line final : public QWidget {
public:
    Line(QWidget *parent, int height, QColor colour) : QWidget(parent), m_colour(colour) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

} // namespace

// The view registry and the sink are made in the initializer list because the widgets built in the
// body are given references to them. services.tabViews has no fallback and is dereferenced here,
// so the caller must set it.
DropDownContentView::DropDownContentView(AppState &state, Services services, QWidget *parent)
    : QWidget(parent), m_state(state), m_services(std::move(services)),
      m_terminalViews(std::make_unique<TerminalViewRegistry>()), m_sink(std::make_unique<AgentRunSink>(state.agents())),
      m_ratio(DropDownLogic::kInitialRatio)
{
    // A store the caller left null is taken from the state, before the widgets below dereference
    // it. Only mcp may stay null.
    if (!m_services.presets)
        m_services.presets = &state.contents().mosaicPresets();
    if (!m_services.recents)
        m_services.recents = &state.contents().recents();
    if (!m_services.defaults)
        m_services.defaults = &state.areas().standardDefaults();
    if (!m_services.probe)
        m_services.probe = &state.pathProbe();
    setObjectName(QStringLiteral("dropDownContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *strip = new TerminalTabsView(
        TerminalTabsView::Services{state.tabOperations(), state.tabList(), state.agents(), state.tabKinds(),
                                   state.configStore(), state.filePicker(), state.areas().recording(),
                                   *m_services.presets, *m_services.recents, *m_services.probe,
                                   TabViewActions(*m_services.tabViews, state)},
        this);
    column->addWidget(strip);
    column->addWidget(new Line(this, 1, OrvTheme::border()));

    // The area is laid out by hand: fixed shares of its height, not size hints.
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("dropDownArea"));
    // The area is a plain widget without a layout, so its resizes are caught from outside to place
    // the panes again.
    m_area->installEventFilter(this);
    column->addWidget(m_area, 1);
    m_tabContainer = new TerminalContainerView(
        TerminalContainerView::Services{
            state.tabOperations(), state.tabList(), state.tabKinds(), state.configStore(), state.panels(),
            *m_services.tabViews,
            tabContentMaker(TabViewServices{state, *m_services.defaults, *m_terminalViews, *m_services.tabViews})},
        m_area);
    connect(&state, &AppState::tabListChanged, m_tabContainer, &TerminalContainerView::refresh);
    connect(strip, &TerminalTabsView::tabClicked, m_tabContainer, &TerminalContainerView::focusActiveTerminalSoon);
    QColor separator = OrvTheme::border();
    separator.setAlphaF(0.35);
    m_splitter = new Line(m_area, int(DropDownLogic::kSplitterHeight), separator);
    m_splitter->setObjectName(QStringLiteral("dropDownSplitter"));
    m_splitter->setCursor(Qt::SplitVCursor);
    m_splitter->installEventFilter(this);
    m_resultsPane = new QWidget(m_area);
    m_resultsPane->setObjectName(QStringLiteral("dropDownResults"));
    auto *results = new QVBoxLayout(m_resultsPane);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(0);
    // Starts hidden; refresh() shows it once there is a plan to preview.
    m_planPreview = new PlanPreviewView(state.tabOperations(), state.agents(), *m_sink, m_resultsPane);
    m_planPreview->hide();
    results->addWidget(m_planPreview);
    m_results = new InlineResultsView(
        InlineResultsView::Services{state.tabOperations(), state.tabList(), state.agents(), state.git(), state.pathProbe(),
                                    *m_sink, state.contents().executionLog(), state.contents().rollback()},
        m_resultsPane);
    results->addWidget(m_results, 1);

    m_inputBar = makeShellInputBar(state, *m_sink, *m_services.defaults, m_services.mcp, this);
    column->addWidget(m_inputBar);
    m_sheets = new AgentQuestionSheets(state.agents(), state.desktop().sudo(), *this);

    AgentSessions &agents = state.agents();
    // Taking no parameters, the lambda fits each of these signals whatever arguments it carries;
    // refresh() reads everything anew anyway.
    const auto refreshNow = [this] { refresh(); };
    connect(&agents, &AgentSessions::activeSessionChanged, this, refreshNow);
    connect(&agents, &AgentSessions::activePhaseChanged, this, refreshNow);
    connect(&agents, &AgentSessions::activeStatusChanged, this, refreshNow);
    connect(&agents, &AgentSessions::activeResultsChanged, this, refreshNow);
    connect(&agents, &AgentSessions::activePlanShown, this, refreshNow);
    connect(&agents, &AgentSessions::activeExecutionPlanChanged, this, refreshNow);
    connect(&state.tabList(), &TabListState::activeTabIdChanged, this, &DropDownContentView::refresh);
    connect(&state.tabList(), &TabListState::tabsChanged, this, &DropDownContentView::refresh);
    // The flag concerns only the sheet, so it does not go through refresh().
    connect(&state.panels(), &PanelState::isShowingDryRunPreviewChanged, this,
            &DropDownContentView::onDryRunFlagChanged);
    // The signals report changes only; what already holds when the view is made has to be read
    // once here.
    refresh();
}

// Defined here because the header only forward-declares the types the unique_ptrs own. The members
// go before QWidget's destructor deletes the children, so a child's destructor must not count on
// the sink or the view registry.
DropDownContentView::~DropDownContentView() = default;

void DropDownContentView::focusInputBar()
{
    // The main window's bar hears the same request; only the active window's counts.
    m_state.requestFocusInputBar();
}

// Call it after the panel is shown: onDryRunFlagChanged() opens nothing while the view is
// invisible, and the flag's signal does not come again, so the question is picked up here.
void DropDownContentView::syncSheets()
{
    m_sheets->sync();
    onDryRunFlagChanged();
}

void DropDownContentView::refresh()
{
    const RootViewFacts facts = RootViewFacts::read(m_state.tabOperations(), m_state.tabKinds(), m_state.agents());
    // The preview's own refresh() runs only if the rules let it show, and its result counts too:
    // false keeps it hidden.
    m_planPreview->setVisible(RootViewLogic::showsPlanPreview(facts) && m_planPreview->refresh());
    // Kept in a member because resizes and drags call arrange() without reading the facts again.
    m_resultsShown = RootViewLogic::showsResultsColumn(facts);
    arrange();
}

// Example with the results shown, an area 600 high and a ratio of 0.55: the content takes 0 to
// 330, the splitter 330 to 334 and the results the remaining 266.
void DropDownContentView::arrange()
{
    const int total = m_area->height();
    const DropDownLogic::Heights heights = DropDownLogic::heights(total, m_ratio, m_resultsShown);
    const int width = m_area->width();
    const int content = int(std::lround(heights.content));
    m_tabContainer->setGeometry(0, 0, width, content);
    m_splitter->setVisible(m_resultsShown);
    m_resultsPane->setVisible(m_resultsShown);
    // Without results the content already has the whole height; the hidden widgets keep their old
    // geometry until they are shown and placed again.
    if (!m_resultsShown)
        return;
    m_splitter->setGeometry(0, content, width, int(DropDownLogic::kSplitterHeight));
    m_resultsPane->setGeometry(0, content + int(DropDownLogic::kSplitterHeight), width,
                               int(std::lround(heights.results)));
}

bool DropDownContentView::eventFilter(QObject *watched, QEvent *event)
{
    // Not consumed: the event goes on to the base class, and the area still gets its resize.
    if (watched == m_area && event->type() == QEvent::Resize) {
        arrange();
    } else if (watched == m_splitter) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The ratio and the pointer's place are both frozen at the press. The place is global
            // because the splitter itself moves during the drag, which would shift local
            // coordinates along with it.
            m_dragStartRatio = m_ratio;
            m_dragStartY = mouse->globalPosition().y();
            return true;
        case QEvent::MouseMove:
            // Without a press there is no start to measure from.
            if (!m_dragStartRatio)
                return false;
            // Measured from the press, not from the previous move, so a pointer pulled past a
            // limit and back meets the divider again. Example: 60 down in an area 600 high takes
            // 0.55 to 0.65.
            m_ratio = DropDownLogic::draggedRatio(*m_dragStartRatio, mouse->globalPosition().y() - m_dragStartY,
                                                  m_area->height());
            arrange();
            return true;
        case QEvent::MouseButtonRelease:
            m_dragStartRatio.reset();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs on the flag's signal and from syncSheets(), so it must bear being called again with nothing
// changed.
void DropDownContentView::onDryRunFlagChanged()
{
    if (!m_state.panels().isShowingDryRunPreview()) {
        // deleteLater() because the flag may fall while a button of the sheet is still being
        // handled. The pointer is cleared at once; otherwise a flag raised again before the
        // deletion would find a sheet that seems open.
        if (m_dryRunSheet) {
            m_dryRunSheet->hide();
            m_dryRunSheet->deleteLater();
            m_dryRunSheet.clear();
        }
        return;
    }
    const std::optional<ExecutionPlan> plan = m_sink->pendingDryRunPlan();
    // An open sheet is not doubled, a hidden panel leaves the question to syncSheets(), and
    // without a pending plan there is nothing to show.
    if (m_dryRunSheet || !isVisible() || !plan)
        return;
    AgentRequestSink *sink = m_sink.get();
    m_dryRunSheet = DryRunPreviewView::openSheet(
        this, *plan, [sink] { sink->approveDryRun(); }, [sink] { sink->cancelDryRun(); });
}

} // namespace orv

#include "moc_DropDownContentView.cpp"
