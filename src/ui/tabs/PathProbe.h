#pragma once
// Facts about folders that views draw (is it a folder, does it hold a ".git" entry),
// read on worker threads: a hung network mount must never freeze the window. Views
// draw the cached facts (none until the first check ends) and ask for a fresh check
// when they appear or their folder changes; factsReady(path) follows on this thread.
//
// A GUI-thread object. A check that never returns (a dead mount) keeps one worker
// busy; a second request for the same path waits for it rather than piling up.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace orv {

class PathProbe : public QObject {
    Q_OBJECT
public:
    struct Facts {
        bool isDirectory = false;
        bool hasGitEntry = false; // a folder or a file named ".git" directly inside
        bool operator==(const Facts &) const = default;
    };

    static PathProbe &shared();

    explicit PathProbe(QObject *parent = nullptr);
    ~PathProbe() override;

    std::optional<Facts> cached(const QString &path) const;
    // Starts a check of the path unless one is still running.
    void request(const QString &path);

    // The blocking check a worker runs.
    static Facts examine(const QString &path);

Q_SIGNALS:
    void factsReady(const QString &path);

private:
    void store(const QString &path, const Facts &facts);

    QHash<QString, Facts> m_cache;
    QSet<QString> m_inFlight;
};

} // namespace orv
