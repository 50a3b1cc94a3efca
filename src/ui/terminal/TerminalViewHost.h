#pragma once
// Shows a terminal session's view and starts the session's shell once the view
// is on screen with a real size. A session has one view for its whole life: the
// host takes it when it is shown and gives it back when it goes, so scrollback
// position and selection survive tab switches. GUI thread.
#include "terminal/TerminalSession.h"

#include <QWidget>

#include <memory>

namespace orv {

class OrvTerminalView;

class TerminalViewHost final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalViewHost(std::shared_ptr<TerminalSession> session, QWidget *parent = nullptr);
    ~TerminalViewHost() override;

    TerminalSession *session() const { return m_session.get(); }
    OrvTerminalView *terminalView() const { return m_view; }

    // The session's view, created and wired on first use; it is deleted with the session.
    static OrvTerminalView *viewFor(TerminalSession *session);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startWhenSized();

    std::shared_ptr<TerminalSession> m_session;
    OrvTerminalView *m_view = nullptr;
};

} // namespace orv
