#pragma once
// Facts about paths (does something exist there, is it a folder, does it hold a ".git"
// entry), read on worker threads: a hung network mount must never freeze the window.
// Views draw the cached facts (none until the first check ends), ask for a fresh check
// when they appear or their paths change, and redraw on factsReady(path), which
// follows on this thread when the facts of a path changed. Operations that must know
// before they act (reopening tabs, revealing a file, entering a shell's folder) ask
// check(), which answers on this thread once the checks have ended. A leading "~" is
// the home folder, as the application reads the paths it reopens.
//
// A GUI-thread object. A check that never returns (a dead mount) keeps one worker
// busy; further requests for a path while its check runs do not pile up: they make
// one more check follow it, and every answer they wait for comes from that one.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

// What a view asks while drawing: whether something exists at the path, true or false
// once known, none before.
using ExistenceLookup = std::function<std::optional<bool>(const QString &path)>;

class PathProbe : public QObject {
    Q_OBJECT
public:
    struct Facts {
        bool exists = false; // a file or a folder
        bool isDirectory = false;
        bool hasGitEntry = false; // a folder or a file named ".git" directly inside
        bool operator==(const Facts &) const = default;
    };
    // The blocking check a worker runs: examine() unless a test passes its own.
    using Examiner = std::function<Facts(const QString &path)>;
    // The facts of the paths whose checks answered; a path missing from it gave none.
    using FactsByPath = QHash<QString, Facts>;
    using FactsHandler = std::function<void(const FactsByPath &facts)>;

    explicit PathProbe(QObject *parent = nullptr);
    explicit PathProbe(Examiner examiner, QObject *parent = nullptr);
    ~PathProbe() override;

    std::optional<Facts> cached(const QString &path) const;
    // Starts a check of each path unless one is still running for it.
    void request(const QString &path);
    void request(const QStringList &paths);
    // The `exists` fact of cached(), for the view rules.
    ExistenceLookup existenceLookup() const;

    // Checks the paths afresh and calls `done` on this thread with their facts once
    // every check has answered; never when `context` is gone by then. Returns at once.
    void check(const QStringList &paths, const QObject *context, FactsHandler done);
    // The same, but `done` runs at the latest after `patience`, with the facts of the
    // checks that answered by then.
    void check(const QStringList &paths, std::chrono::milliseconds patience, const QObject *context,
               FactsHandler done);
    // Waits on this thread, at most `patience`, and returns the facts that arrived. For
    // start-up only, before any window shows.
    FactsByPath checkAndWait(const QStringList &paths, std::chrono::milliseconds patience);

    // The blocking check of the file system.
    static Facts examine(const QString &path);

Q_SIGNALS:
    void factsReady(const QString &path);

private:
    struct Run;
    struct Gather;
    struct Answers;
    using Waiter = std::function<void(const Facts &facts)>;

    void startCheck(const QString &path);
    void launch(const QString &path, std::shared_ptr<Answers> answers = nullptr);
    void finishCheck(const QString &path, const Facts &facts);
    void addWaiter(const QString &path, Waiter waiter);
    void gather(const QStringList &paths, std::optional<std::chrono::milliseconds> patience,
                const QObject *context, FactsHandler done);
    void store(const QString &path, const Facts &facts);

    Examiner m_examiner;
    QHash<QString, Facts> m_cache;
    QHash<QString, std::shared_ptr<Run>> m_runs; // the paths being checked
};

} // namespace orv
