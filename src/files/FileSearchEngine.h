#pragma once
// Searches a folder tree by name for one explorer pane: after 150 ms without a newer
// query it walks the folder off the GUI thread (links not followed, one file system,
// hidden entries only when asked) and publishes the matches, best first: the exact
// name, then names that start with the query, names that hold it, and paths that hold
// it; within a kind by name, ignoring case. At most 200 results. A newer query, or
// clear(), cancels the walk in progress, and a late result never replaces a newer one.
//
// The global search asks the file index (plocate -i, the pattern as one argument)
// after 200 ms without a newer query, reading at most 150 paths; without plocate it
// walks the home folder in the same way as the local search. After 5 s a search that
// has not answered is stopped, and with it the busy state.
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
    static constexpr int kGlobalDebounceMs = 200;
    static constexpr qsizetype kMaxGlobalResults = 150;
    static constexpr int kGlobalStopMs = 5000;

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
    void searchGlobal(const QString &query);
    // Stops what is pending or running; the results stay.
    void cancel();
    void clear();

    // The index the global search reads (plocate's -d); empty: the system's. Tests
    // point it at a private database; `program` empty means "plocate" on the PATH,
    // a missing program the walk of the home folder.
    void setLocateIndex(const QString &database, const QString &program = {});
    // plocate's NUL-separated answer as ranked results (at most 150 read).
    static QList<FileSearchResult> parseLocateOutput(const QByteArray &output, const QString &query);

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
    void startGlobal();
    void publish(quint64 generation, const QList<FileSearchResult> &results);

    QString m_searchText;
    QList<FileSearchResult> m_results;
    bool m_isSearching = false;
    QTimer m_debounce;
    QString m_pendingQuery;
    QString m_pendingFolder;
    bool m_pendingShowHidden = false;
    quint64 m_generation = 0;
    std::optional<CancellationToken> m_running;
    bool m_pendingGlobal = false;
    QString m_locateDatabase;
    QString m_locateProgram;
    QTimer m_stop;
    QObject *m_process = nullptr; // the running plocate
};

} // namespace orv
