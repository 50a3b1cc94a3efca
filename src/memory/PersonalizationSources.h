#pragma once
// What the personalisation blocks and panes need of two services that live elsewhere:
// the analysis of the conversation history and the collected profile of the machine.
// The composition root hands them over with the stores; without them the blocks leave
// those parts out and the panes show their empty states. GUI thread.
#include "models/HistoryInsight.h"
#include "models/SystemProfile.h"

#include <QObject>
#include <QSet>

namespace orv {

class CockpitProfileStore;
class ConfigStore;
class MemoryStore;
class ProjectRulesLoader;

class HistoryInsightsSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual HistoryAnalysisReport report() const = 0;
    virtual bool isAnalyzing() const = 0;
    // Undismissed insights of the current report, in priority order, at most `limit`.
    virtual QList<HistoryInsight> topActionable(int limit) const = 0;
    virtual QSet<QString> dismissedKeys() const = 0;
    virtual void dismiss(const HistoryInsight &insight) = 0;
    virtual bool historyIsEmpty() const = 0;
    // Analyses the whole conversation history now / after a delay.
    virtual void analyze() = 0;
    virtual void scheduleAnalysis(int delayMs) = 0;
Q_SIGNALS:
    void changed(); // report or isAnalyzing
};

class SystemProfileSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual SystemProfile profile() const = 0;
    virtual bool isRefreshing() const = 0;
    virtual void refresh(bool force) = 0;
    // Something is about to use the profile (a prompt with the profile block, the
    // personalisation pane): a stale one is collected. Any thread; the refresh runs on
    // the source's own thread. Nothing else starts a collection.
    void requestIfStale();
Q_SIGNALS:
    void changed(); // profile or isRefreshing
};

// The stores a prompt's personal blocks are read from, made by the composition root and
// handed down; each must outlive every prompt built over it. Any of the four stores left
// empty: the prompts carry no personalisation.
struct PersonalizationServices {
    const ConfigStore *config = nullptr;
    MemoryStore *memories = nullptr;
    const CockpitProfileStore *profile = nullptr;
    const ProjectRulesLoader *rules = nullptr;
    // The history analysis and the machine's profile; none: their parts are left out.
    HistoryInsightsSource *insights = nullptr;
    SystemProfileSource *systemProfile = nullptr;

    bool isComplete() const { return config && memories && profile && rules; }
};

} // namespace orv
