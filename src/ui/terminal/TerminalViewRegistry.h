#pragma once
// The terminal views of one window, one per session for the session's whole life, so
// that scrollback position and selection survive tab switches. The registry owns
// every view it made: a view that no host shows waits, hidden, in the registry's own
// holder; a view goes when its session goes, and every view goes with the registry,
// which the window's root view owns, so none outlives the window into the shut-down
// of the event loop or of the sessions. GUI thread.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>

class QWidget;

namespace orv {

class OrvTerminalView;
class TerminalSession;

class TerminalViewRegistry final : public QObject {
    Q_OBJECT
public:
    explicit TerminalViewRegistry(QObject *parent = nullptr);
    ~TerminalViewRegistry() override;

    // The session's view, created and wired on first use.
    OrvTerminalView *viewFor(TerminalSession *session);
    // Takes back, hidden, a view that its host no longer shows.
    void park(OrvTerminalView *view);
    qsizetype viewCount() const;

private:
    struct Entry {
        QPointer<TerminalSession> session;
        QPointer<OrvTerminalView> view;
    };
    // Keyed by session id; the session pointer tells a new session with the same id
    // (a pane's shell started again) from the one the view was made for.
    QHash<QUuid, Entry> m_views;
    std::unique_ptr<QWidget> m_parking;
};

} // namespace orv
