#pragma once
// The one service that turns the conversation history into an analysis report: it runs
// the analyses that history changes ask for after a quiet delay (a burst of requests
// yields one analysis of the entries given last), and "Re-analisar" at once, all on one
// background worker in request order. A report is published only when no newer request
// has published already, so an older report never replaces a newer one; isAnalyzing()
// holds while any analysis runs. Every published report is written to
// history_analysis.json, a cache that the next start reads back and that the next
// report replaces, whatever it held.
//
// Lives on the GUI thread, which alone calls the scheduling functions and hears
// changed(); report(), topActionable() and the dismissed keys may be read from any
// thread (prompts are built off it).
#include "memory/PersonalizationSources.h"

#include <QList>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace orv {

class DismissedInsightsStore;
class StoreWriter;
class TimerSource;
struct HistoryEntry;

class HistoryAnalyzer final : public HistoryInsightsSource {
    Q_OBJECT
public:
    // The whole history of this run, oldest first.
    using HistoryProvider = std::function<QList<HistoryEntry>()>;

    // Reads `baseDirectory`/history_analysis.json; an undecodable one is logged and left
    // for the next report to replace.
    HistoryAnalyzer(const QString &baseDirectory, StoreWriter &writer, DismissedInsightsStore &dismissed,
                    TimerSource &timers, QObject *parent = nullptr);
    // Waits for an analysis still running; its report is not published.
    ~HistoryAnalyzer() override;

    // Where analyze() and scheduleAnalysis(int) take the history from.
    void setHistoryProvider(HistoryProvider provider);

    // Analyses `entries` (copied now) after `delayMs`, replacing a pending request that
    // has not begun; one already running still publishes.
    void scheduleAnalysis(const QList<HistoryEntry> &entries, int delayMs);
    // Analyses `entries` now, off the GUI thread.
    void analyze(const QList<HistoryEntry> &entries);

    QString filePath() const;

    // ---- HistoryInsightsSource -----------------------------------------------------
    HistoryAnalysisReport report() const override;
    bool isAnalyzing() const override;
    // Warning and critical insights of the current report whose key is not dismissed,
    // in priority order, at most `limit`.
    QList<HistoryInsight> topActionable(int limit) const override;
    QSet<QString> dismissedKeys() const override;
    void dismiss(const HistoryInsight &insight) override;
    bool historyIsEmpty() const override;
    void analyze() override;
    void scheduleAnalysis(int delayMs) override;

private:
    void start(const QList<HistoryEntry> &entries);
    void finish(quint64 ticket, const HistoryAnalysisReport &report, const QByteArray &bytes);
    void loadFromDisk();

    struct Private;
    std::unique_ptr<Private> d;
    // The one worker, so analyses run one after another in request order. Destroyed
    // first, after the destructor has waited for it.
    QThreadPool m_worker;
};

} // namespace orv
