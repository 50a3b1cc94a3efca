#pragma once
// The ways other programs reach the application: addresses of the "orvaneterm" URL
// scheme, files and folders opened with it, shared items of the share inbox, and
// the handlers of the Services entry and of Spotlight results (which have no
// counterpart on Linux; the command line and the D-Bus entry points reuse them).
//
// Every request becomes one entry of a serial queue that runs on the GUI thread,
// one entry per turn of the event loop, in arrival order. While no target is
// attached (the main window does not exist yet) the entries wait and are replayed
// once it is, so a cold start through the launcher is not lost.
//
// A request that types a command into a shell or starts agent work ("run", "agent",
// a shared item with text) and that did not come from the user's own launcher
// invocation waits for the user's confirmation, showing the exact text; the queue
// holds the entries behind it until the user has answered. A burst of them is not a
// row of dialogs: a request equal to one already waiting joins it, and past a small
// backlog the rest are refused and counted, so the confirmation can say so once.
#include "app/ShareInbox.h"
#include "models/TabMode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <functional>
#include <optional>

namespace orv {

// Where a request came from. `launcher`: our own executable's command line started by
// the user (also when a second start hands it over). `outside`: anything the desktop
// hands us (the x-scheme-handler of the .desktop file, a file manager, a share).
enum class RequestOrigin { launcher, outside };

// A request from outside that needs the user's yes before it acts.
struct ExternalRequest {
    enum class Kind { runCommand, agentRequest, sharedRequest };
    Kind kind = Kind::runCommand;
    QString text;        // the command or request, exactly as it will be used
    QString directory;   // agentRequest: the folder it will work in; empty: the active tab
    QStringList paths;   // sharedRequest: the shared files and folders
    bool operator==(const ExternalRequest &) const = default;
};

// One item of a Services request: a file-URL text and/or a plain text.
struct ServicesItem {
    std::optional<QString> fileUrl;
    std::optional<QString> plainText;
};

// What the dispatcher acts on: the shared application state's tab operations and the
// main window. None of the calls reports an error.
class UrlActionTarget {
public:
    virtual ~UrlActionTarget() = default;
    virtual QString defaultDirectory() const = 0;
    virtual bool hasTabs() const = 0;
    // The selected tab's folder becomes `path`; nothing without a selected tab.
    virtual void setActiveTabDirectory(const QString &path) = 0;
    // A tab of the kind on the folder (AppState::openTab), without forcing a new tab.
    virtual void openTab(TabMode kind, const QString &directory) = 0;
    // A tab of the kind whose address type is `type` (TabKind::urlType) on the folder;
    // false, and nothing done, when no kind has that type.
    virtual bool openTabOfType(const QString &type, const QString &directory) = 0;
    virtual void sendTerminalCommand(const QString &command) = 0;
    virtual void openFileInEditor(const QString &path) = 0;
    virtual void revealInExplorer(const QString &path) = 0;
    // Whether a file opens inside the application (the editor or a preview).
    virtual bool opensInternally(const QString &path) const = 0;
    // An agent request on the selected tab, without attachments.
    virtual void startAgentRequest(const QString &text) = 0;
    virtual void showMainWindow() = 0;
};

class UrlDispatcher : public QObject {
    Q_OBJECT
public:
    static constexpr char kScheme[] = "orvaneterm";

    // Answers a confirmation exactly once with true (go ahead) or false.
    using ConfirmHandler = std::function<void(const ExternalRequest &, std::function<void(bool)> answer)>;
    // Takes a shared item out of the inbox by id.
    using ShareTaker = std::function<std::optional<ShareInboxItem>(const QString &id)>;

    // Over ShareInbox::take in the application-group folder.
    explicit UrlDispatcher(QObject *parent = nullptr);
    UrlDispatcher(ShareTaker shareTaker, QObject *parent = nullptr);
    ~UrlDispatcher() override;

    // Null detaches (the state is going away); entries then wait again.
    void setTarget(UrlActionTarget *target);
    // Without a handler every outside request that needs one is refused.
    void setConfirmHandler(ConfirmHandler handler);

    // Addresses in the order given: a file address opens its file or folder when it
    // exists (otherwise it is skipped); any other address goes to the URL scheme.
    void openAddresses(const QStringList &addresses, RequestOrigin origin);
    // Files and folders opened with the application (paths, not addresses).
    void openPaths(const QStringList &paths, RequestOrigin origin);
    // The Services entry: the first item that is a file URL, or a plain text naming an
    // existing file or folder, opens a terminal tab on it.
    void openServicesItems(const QList<ServicesItem> &items);
    // A Spotlight result: an identifier "dir:<path>" opens a terminal tab on the path.
    // False for any other identifier.
    bool continueSpotlightActivity(const QString &identifier);

    // Entries waiting (no target yet, or behind a confirmation).
    qsizetype pendingCount() const { return qsizetype(m_entries.size()); }

    // Outside requests that need a yes and wait for it, the one being asked included;
    // one more past this many is refused.
    static constexpr qsizetype kMaxWaitingConfirmations = 5;
    qsizetype waitingConfirmations() const;
    // Requests refused since the backlog was last empty, because too many came at once.
    qsizetype refusedConfirmations() const { return m_refused; }
    // The user's no to every request waiting behind the one being asked.
    void refuseWaitingConfirmations();

    // ---- Pure helpers, public for tests --------------------------------------------
    struct ParsedAddress {
        QString scheme;
        std::optional<QString> host; // exact case, percent-decoded
        QHash<QString, QString> parameters;
    };
    // None when the text has no scheme. Parameters come from the query items in order:
    // an item with a value sets the name, a later one replaces it, an item without a
    // value removes the name; a query that does not decode gives no parameters.
    static std::optional<ParsedAddress> parseAddress(QStringView text);
    // The folder of an agent request: the path when it is a folder, else its parent.
    static QString directoryForContext(const QString &path);
    // What makes two outside requests the same request to confirm ("run" with its
    // command, "agent" with its prompt and path, "share" with its id); none for an
    // address that asks nothing.
    static std::optional<QString> confirmationKey(const ParsedAddress &address);

Q_SIGNALS:
    // waitingConfirmations() or refusedConfirmations() changed.
    void confirmationBacklogChanged();

private:
    using Done = std::function<void()>;
    // An entry runs with the target attached and calls `done` exactly once, at once
    // or after a confirmation. `confirmKey`: an outside request that will ask.
    struct Entry {
        std::function<void(UrlActionTarget &target, Done done)> run;
        QString confirmKey;
    };

    void enqueue(Entry entry);
    // An entry that opens the file or folder (handleFile).
    void enqueueFile(const QString &path);
    // An entry that opens a terminal tab on the folder and shows the window.
    void enqueueTerminalTab(const QString &directory);
    void schedulePump();
    void pump();
    // An entry with a confirmation key has finished.
    void confirmationAnswered();

    void handleAddress(UrlActionTarget &target, const ParsedAddress &address, RequestOrigin origin, Done done);
    void handleFile(UrlActionTarget &target, const QString &path);
    void handleSharedItem(UrlActionTarget &target, const QString &id, RequestOrigin origin, Done done);
    // Runs `action` at once for the launcher; otherwise after the user said yes, on the
    // target attached at that moment (none: dropped).
    void confirmThen(const ExternalRequest &request, RequestOrigin origin,
                     std::function<void(UrlActionTarget &)> action, Done done);

    ShareTaker m_shareTaker;
    ConfirmHandler m_confirm;
    UrlActionTarget *m_target = nullptr;
    std::deque<Entry> m_entries;
    bool m_running = false; // an entry has started and not yet called done
    QString m_runningKey;   // its confirmation key, while it runs
    qsizetype m_refused = 0;
    qsizetype m_joined = 0;  // requests that joined an equal waiting one, for the log
    bool m_pumpScheduled = false;
};

} // namespace orv
