#pragma once
// Facts about paths that views draw (does something exist there, is it a folder, does
// it hold a ".git" entry), read on worker threads: a hung network mount must never
// freeze the window. Views draw the cached facts (none until the first check ends),
// ask for a fresh check when they appear or their paths change, and redraw on
// factsReady(path), which follows on this thread when the facts of a path changed.
// A leading "~" is the home folder, as the application state reads the paths it
// reopens.
//
// A GUI-thread object. A check that never returns (a dead mount) keeps one worker
// busy; further requests for a path while its check runs do not pile up: they make
// one more check follow it.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

// What a view asks while drawing: whether something exists at the path, true or false
// once known, none before.
using ExistenceLookup = std::function<std::optional<bool>(const QString &path)>;

class PathProbe : public QObject {
    Q_OBJECT
public:
    struct Facts {
        bool exists = false;      // a file or a folder
        bool isDirectory = false;
        bool hasGitEntry = false; // a folder or a file named ".git" directly inside
        bool operator==(const Facts &) const = default;
    };

    static PathProbe &shared();

    explicit PathProbe(QObject *parent = nullptr);
    ~PathProbe() override;

    std::optional<Facts> cached(const QString &path) const;
    // Starts a check of each path unless one is still running for it.
    void request(const QString &path);
    void request(const QStringList &paths);
    // The `exists` fact of cached(), for the view rules.
    ExistenceLookup existenceLookup() const;

    // The blocking check a worker runs.
    static Facts examine(const QString &path);
    // Waits until the workers have no check left to run, at most `msecs`: the answers
    // are then computed, though taken in only by this thread's next events. For tests.
    static bool waitForWorkers(int msecs);

Q_SIGNALS:
    void factsReady(const QString &path);

private:
    void store(const QString &path, const Facts &facts);

    QHash<QString, Facts> m_cache;
    QSet<QString> m_inFlight;
    QSet<QString> m_recheck; // asked again while their check was running
};

} // namespace orv
