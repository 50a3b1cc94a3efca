#pragma once
// The results column: the active tab's agent run from the request to its end. Top to
// bottom: the current and earlier requests, "Copiar relatório", the execution-plan
// checklist or the running-plan banner with one card per executed step (with the
// file-action bar of a step that touched a file), the thinking card while the agent
// works, the completion card once it has ended with a status text, and an anchor at
// the foot to which the column scrolls on every change of the tab state. Everything is
// read from the selected tab and its session at each change of either; the column's only
// writes are the stop, the completion card's close and the clipboard. GUI thread.
#include "ui/agent/AgentRunPresentation.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace orv {

class AgentPlanChecklistView;
class AgentRequestSink;
class AgentSession;
class AgentSessions;
class ExecutionLogStore;
class GitState;
class PathProbe;
class RollbackStore;
class TabListState;
class TabOperations;

class InlineResultsView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        TabOperations &tabs; // the selected tab; the checklist's folder button opens tabs
        TabListState &tabList; // which tab is selected, and changes of its record
        AgentSessions &agents; // the selected tab's run
        GitState &git; // the completion card's review
        PathProbe &probe; // whether the tab's folder is a repository
        AgentRequestSink &sink;
        ExecutionLogStore &log;
        RollbackStore &rollback;
    };
    explicit InlineResultsView(Services services, QWidget *parent = nullptr);
    ~InlineResultsView() override;

    // Whether the column has anything to show for the active tab.
    bool hasContent() const;
    // Rebuilds from the selected tab and its session; their signals call it.
    void refresh();
    // While a completion card shows, the room it needs to be read whole, so that the
    // split gives the column that much (earlier rounds above it scroll away).
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // hasContent() changed.
    void contentChanged();

private:
    // In place: the thinking card's facts, the status line, one checklist step.
    void updateThinking();
    void updateStream();
    void updateStatus();
    void updateStep(int index);
    // The completion card's HTML page open or closed; the card is drawn again.
    void setCompletionShowsHTML(bool shows);
    // The completion card from its top when there is one, else the foot of the column.
    void scrollToNewest();
    // The tab whose run left changes to review in a repository folder, when there is one.
    std::optional<QUuid> reviewableTab(const AgentSession &agent) const;
    // The logged step `stepId` while it can still be undone.
    std::optional<ExecutionStep> undoableStep(const std::optional<QUuid> &stepId) const;

    class StepCard;
    class FileActionBar;
    class ThinkingCard;
    class CompletionCard;
    class RunningPlanBanner;

    Services m_services;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    bool m_hasContent = false;
    AgentRunPresentation::ResultsSections m_sections;
    // View-local state of the cards, kept while their section stays.
    QHash<QUuid, bool> m_expandedSteps;
    bool m_bannerExpanded = true;
    bool m_completionShowsHTML = false;
    ThinkingCard *m_thinking = nullptr;
    CompletionCard *m_completion = nullptr; // rebuilt with the column
    // The completion card stays in view while the column settles, until the user scrolls.
    bool m_pinCompletion = false;
    // Only earlier failures show, under a preview that waits.
    bool m_underPreview = false;
    static constexpr int kUnderPreviewHeight = 180;
    bool m_scrollingToNewest = false;
    // Kept while the checklist section stays, so that its opened rows stay open.
    AgentPlanChecklistView *m_checklist = nullptr;
};

} // namespace orv
