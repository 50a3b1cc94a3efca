#pragma once
// Local counters of Quick Assist use, kept only while the user turned them on
// (asked afresh at every record), in quick-assist-metrics.json of the base folder.
// Read leniently: every key optional; an undecodable file gives zero counters and is
// replaced at the next record. GUI thread.
#include "quickassist/QuickAssistOutcomeStore.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

struct QuickAssistMetrics {
    qint64 sessionsOpened = 0;
    qint64 sessionsWithRequest = 0;
    qint64 sessionsWithResultUsed = 0;
    qint64 sessionsAbandoned = 0;
    qint64 firstResultAccepted = 0;
    qint64 resultsWithFollowUp = 0;
    qint64 undos = 0;
    double secondsToUsefulResult = 0;
    qint64 usefulResultSamples = 0;
    QMap<QString, qint64> actionCounts;
    qint64 acceptedAsIs = 0;
    qint64 appliedWithEdits = 0;
    qint64 rejected = 0;
    bool operator==(const QuickAssistMetrics &) const = default;
};

class QuickAssistMetricsStore : public QObject {
    Q_OBJECT
public:
    QuickAssistMetricsStore(const QString &directory, StoreWriter &writer, std::function<bool()> isEnabled,
                            QObject *parent = nullptr);
    ~QuickAssistMetricsStore() override;

    QString filePath() const;
    const QuickAssistMetrics &metrics() const;

    void recordSessionOpened();
    void recordRequest(std::optional<QuickAssistAction> action, bool isFirstOfSession);
    void recordResultUsed(double secondsSinceOpen, bool hadFollowUp);
    void recordAbandon();
    void recordUndo();
    void recordOutcome(QuickAssistSuggestionGrade grade);
    void reset();

Q_SIGNALS:
    void changed();

private:
    void persist();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
