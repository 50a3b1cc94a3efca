#pragma once
// Searches a folder tree by name for one explorer pane: after 150 ms without a newer
// query it walks the folder off the GUI thread (links not followed, one file system,
// hidden entries only when asked) and publishes the matches, best first: the exact
// name, then names that start with the query, names that hold it, and paths that hold
// it; within a kind by name, ignoring case. At most 200 results. A newer query, or
// clear(), cancels the walk in progress, and a late result never replaces a newer one.
//
// A GUI-thread object; the walk runs on a shared pool of one thread.
#include "platform/Cancellation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace orv {

class FileSearchEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 150;
    static constexpr qsizetype kMaxResults = 200;

    struct FileSearchResult {
        QString id; // the path
        QString path;
        QString name;
        bool isDirectory = false;
        qint64 size = 0;
        // The path with a leading home folder shown as "~".
        QString displayPath() const;
        bool operator==(const FileSearchResult &) const = default;
    };

    explicit FileSearchEngine(QObject *parent = nullptr);
    ~FileSearchEngine() override;

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QList<FileSearchResult> results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }

    void searchLocal(const QString &query, const QString &folder, bool showHidden);
    void clear();

    // The walk itself, blocking; the ranked, capped matches (tests, the worker).
    static QList<FileSearchResult> search(const QString &query, const QString &folder, bool showHidden,
                                          const std::optional<CancellationToken> &cancel = {});

Q_SIGNALS:
    void searchTextChanged();
    void resultsChanged();
    void isSearchingChanged();

private:
    void setSearching(bool searching);
    void startWalk();

    QString m_searchText;
    QList<FileSearchResult> m_results;
    bool m_isSearching = false;
    QTimer m_debounce;
    QString m_pendingQuery;
    QString m_pendingFolder;
    bool m_pendingShowHidden = false;
    quint64 m_generation = 0;
    std::optional<CancellationToken> m_running;
};

} // namespace orv
