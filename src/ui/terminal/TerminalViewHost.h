#pragma once
// Shows a terminal session's view and starts the session's shell once the view
// is on screen with a real size. A session has one view for its whole life, kept by
// the window's TerminalViewRegistry: the host takes it when it is shown and gives it
// back when it goes, so scrollback position and selection survive tab switches.
// GUI thread.
#include "terminal/TerminalSession.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace orv {

class OrvTerminalView;
class TerminalViewRegistry;

class TerminalViewHost final : public QWidget {
    Q_OBJECT
public:
    TerminalViewHost(std::shared_ptr<TerminalSession> session, TerminalViewRegistry &views,
                     QWidget *parent = nullptr);
    ~TerminalViewHost() override;

    TerminalSession *session() const { return m_session.get(); }
    // None once the registry has ended the view.
    OrvTerminalView *terminalView() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startWhenSized();

    std::shared_ptr<TerminalSession> m_session;
    QPointer<TerminalViewRegistry> m_views;
    QPointer<OrvTerminalView> m_view;
};

} // namespace orv
