#pragma once
// The history of the plain texts the user copies in any application, opt-in
// ("clipboardHistoryEnabled", off by default). While recording and not paused, a tick
// every 1.2 s looks at the clipboard's change count (counted from QClipboard's
// dataChanged) and records a new text unless the copying application marked it
// concealed, an ignored application was in front, it holds a recognised secret, it is
// empty or over 20,000 characters, or it repeats the newest unpinned entry. Entries
// carry the application in front and the active saved workspace; pinned ones never
// expire, the others go after the retention hours (at start, hourly, and on request)
// and beyond the newest 300.
//
// The list is kept in clipboard-history.json of the data folder, saved off the GUI
// thread and coalesced. A file that cannot be read is kept as it is and never written
// in this run (the writer tells the user); the history then lives in memory only.
//
// copyText() is the one way the application puts its own texts on the clipboard
// without recording them.
//
// On Wayland the desktop tells only the client in front about the clipboard:
// isAvailable() is false there and recording never starts.
//
// A GUI-thread object.
#include "models/ClipboardEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QClipboard;
class QMimeData;

namespace orv {

class ConfigStore;
class StoreWriter;

class ClipboardHistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{1200};
    static constexpr std::chrono::hours kRetentionSweep{1};
    static constexpr qsizetype kMaxCharacters = 20000;
    static constexpr qsizetype kMaxUnpinned = 300;
    static constexpr qint64 kMaxRetentionHours = 168;

    struct Services {
        ConfigStore &config;
        StoreWriter &writer;
        // None: nothing is read or written (no GUI application).
        QClipboard *clipboard = nullptr;
        // The application in front when a change is seen.
        std::function<std::optional<QString>()> sourceApp = {};
        std::function<QDateTime()> clock = {}; // the system clock when empty
        bool available = true;
    };

    // The application's clipboard and the active X11 window; unavailable on Wayland and
    // without a GUI application.
    static Services desktopServices(ConfigStore &config, StoreWriter &writer);

    // Loads the file (creating nothing) and prunes expired entries.
    ClipboardHistoryStore(const QString &filePath, Services services, QObject *parent = nullptr);
    ~ClipboardHistoryStore() override;

    const QList<ClipboardEntry> &entries() const { return m_entries; }
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    bool isAvailable() const { return m_services.available; }
    bool isPolling() const;
    bool fileIsUnreadable() const;
    QString filePath() const;

    // Gives the workspace stamped on new entries.
    void setWorkspaceProvider(std::function<std::optional<QUuid>()> provider);

    // Starts polling when recording is on (and nothing polls yet), else stops. What is
    // on the clipboard at the start is not recorded.
    void startIfEnabled();
    void stop();
    // One tick of the poll.
    void poll();

    // The capture rules; the new entry, or none when a rule refused the text.
    std::optional<ClipboardEntry> capture(const QString &text, const std::optional<QString> &sourceApp,
                                          const QDateTime &now);
    // Removes the unpinned entries copied before now minus the retention hours.
    void pruneExpired(const QDateTime &now);
    void togglePin(const QUuid &id);
    void remove(const QUuid &id);
    void clearUnpinned();

    // Own writes: on the clipboard as plain text, never recorded.
    void copyToClipboard(const QUuid &id);
    void copyText(const QString &text);
    // Puts back what the clipboard held before (every format); an own write too. Takes
    // `data`; empty data clears the clipboard.
    void restoreOwn(QMimeData *data);

    // The entries (all, or those of the workspace plus every pinned one) whose text
    // holds the query, folded for case and accents; an empty query answers them all.
    QList<ClipboardEntry> search(const QString &query, const std::optional<QUuid> &workspaceId = std::nullopt) const;

    // Retention in hours as the store applies it: 1 to 168.
    qint64 retentionHours() const;

    // Saves a change still waiting and waits for the write.
    void flush();

Q_SIGNALS:
    void entriesChanged();
    void pausedChanged();
    void pollingChanged();

private:
    void load();
    void trim();
    void persist();
    void commit();
    QDateTime now() const;
    const QString &folded(qsizetype index) const;

    Services m_services;
    QList<ClipboardEntry> m_entries;
    // Folded texts by entry index, made when a search first needs them.
    mutable QList<QString> m_folded;
    bool m_paused = false;
    qint64 m_changeCount = 0;
    qint64 m_lastChangeCount = 0;
    QString m_lastOwnText;
    std::function<std::optional<QUuid>()> m_workspaceProvider;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
