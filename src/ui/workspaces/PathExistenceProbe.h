#pragma once
// Whether something (file or folder) exists at a path, read on worker threads: the
// workspace views mark missing folders and files on every draw, and a hung network
// mount must never freeze the window. Views draw the cached answer (none until the
// first check ends), ask for fresh checks when they draw, and redraw on
// existenceChecked(path). A leading "~" is the home folder, as the application state
// reads the paths it reopens.
//
// A GUI-thread object. A check that never returns keeps one worker busy; a second
// request for the same path waits for it rather than piling up.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

// What a view asks while drawing: true or false once known, none before.
using ExistenceLookup = std::function<std::optional<bool>(const QString &path)>;

class PathExistenceProbe : public QObject {
    Q_OBJECT
public:
    static PathExistenceProbe &shared();

    explicit PathExistenceProbe(QObject *parent = nullptr);
    ~PathExistenceProbe() override;

    std::optional<bool> cached(const QString &path) const;
    // Starts a check of each path unless one is still running for it.
    void request(const QStringList &paths);
    // cached() of this probe, for the view rules.
    ExistenceLookup lookup() const;

    // The blocking check a worker runs.
    static bool examine(const QString &path);

Q_SIGNALS:
    void existenceChecked(const QString &path);

private:
    void store(const QString &path, bool exists);

    QHash<QString, bool> m_cache;
    QSet<QString> m_inFlight;
};

} // namespace orv
