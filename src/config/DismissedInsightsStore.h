#pragma once
// The history insights the user dismissed, by their stable key, kept in
// dismissed_insights.json (a compact JSON array of keys) of the base folder. The set only
// grows. A file that exists but cannot be read is left as it is: the store starts empty,
// dismissals last until the application quits, and the user is told once through the
// store writer.
//
// Any thread: the prompt snapshot reads the keys off the GUI thread while the user
// dismisses on it, so the set lives behind a mutex.
#include <QSet>
#include <QString>

#include <memory>

namespace orv {

struct HistoryInsight;
class StoreWriter;

class DismissedInsightsStore {
public:
    // Creates `directory` when it is missing and loads dismissed_insights.json from it.
    DismissedInsightsStore(const QString &directory, StoreWriter &writer);
    ~DismissedInsightsStore();

    QSet<QString> keys() const;
    bool isDismissed(const HistoryInsight &insight) const;
    bool fileIsUnreadable() const;
    QString filePath() const;

    // Adds the insight's stable key and writes the file (unless it was unreadable).
    void dismiss(const HistoryInsight &insight);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
