#include "ui/terminal/TerminalViewRegistry.h"

#include "terminal/TerminalSession.h"
#include "ui/terminal/OrvTerminalView.h"

#include <QWidget>

namespace orv {

TerminalViewRegistry::TerminalViewRegistry(QObject *parent)
    : QObject(parent), m_parking(std::make_unique<QWidget>())
{
    m_parking->setObjectName(QStringLiteral("terminalViewParking"));
}

TerminalViewRegistry::~TerminalViewRegistry()
{
    // Views shown by a host are that host's children; they go now all the same, and
    // the host sees its pointer cleared.
    for (const Entry &entry : std::as_const(m_views))
        delete entry.view.data();
    m_views.clear();
}

OrvTerminalView *TerminalViewRegistry::viewFor(TerminalSession *session)
{
    if (!session)
        return nullptr;
    const auto it = m_views.constFind(session->id());
    if (it != m_views.cend() && it->session == session && it->view)
        return it->view;
    auto *view = new OrvTerminalView(m_parking.get());
    view->hide();
    view->setFontSize(session->fontSize());
    view->setScreen(session->screen());
    // The only place a view and a session meet: keys and pastes go to the shell,
    // the view's grid to the screen and the pseudo-terminal.
    connect(view, &OrvTerminalView::inputProduced, session, &TerminalSession::sendInput);
    connect(view, &OrvTerminalView::gridResized, session, &TerminalSession::resize);
    connect(session, &TerminalSession::fontSizeChanged, view, &OrvTerminalView::setFontSize);
    const QUuid id = session->id();
    connect(session, &QObject::destroyed, view, [this, id, view] {
        if (m_views.value(id).view == view)
            m_views.remove(id);
        view->setScreen(nullptr);
        view->hide();
        // Later: the view may be in the middle of handling the event that ended the tab.
        view->deleteLater();
    });
    m_views.insert(id, Entry{session, view});
    return view;
}

void TerminalViewRegistry::park(OrvTerminalView *view)
{
    if (!view)
        return;
    view->hide();
    view->setParent(m_parking.get());
}

qsizetype TerminalViewRegistry::viewCount() const
{
    qsizetype count = 0;
    for (const Entry &entry : m_views)
        count += entry.view ? 1 : 0;
    return count;
}

} // namespace orv

#include "moc_TerminalViewRegistry.cpp"
