#include "ui/terminal/TerminalViewHost.h"

#include "ui/terminal/OrvTerminalView.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QPainter>
#include <QVBoxLayout>

namespace orv {

namespace {

QHash<const TerminalSession *, QPointer<OrvTerminalView>> &views()
{
    static QHash<const TerminalSession *, QPointer<OrvTerminalView>> cache;
    return cache;
}

} // namespace

OrvTerminalView *TerminalViewHost::viewFor(TerminalSession *session)
{
    if (!session)
        return nullptr;
    if (OrvTerminalView *existing = views().value(session))
        return existing;
    auto *view = new OrvTerminalView;
    view->setFontSize(session->fontSize());
    view->setScreen(session->screen());
    // The only place a view and a session meet: keys and pastes go to the shell,
    // the view's grid to the screen and the pseudo-terminal.
    QObject::connect(view, &OrvTerminalView::inputProduced, session, &TerminalSession::sendInput);
    QObject::connect(view, &OrvTerminalView::gridResized, session, &TerminalSession::resize);
    QObject::connect(session, &TerminalSession::fontSizeChanged, view, &OrvTerminalView::setFontSize);
    QObject::connect(session, &QObject::destroyed, view, [session, view] {
        views().remove(session);
        view->setScreen(nullptr);
        view->deleteLater();
    });
    views().insert(session, view);
    return view;
}

TerminalViewHost::TerminalViewHost(std::shared_ptr<TerminalSession> session, QWidget *parent)
    : QWidget(parent), m_session(std::move(session))
{
    auto *layout = new QVBoxLayout(this);
    // A little air between the window's edge and the first column and row of text.
    layout->setContentsMargins(8, 6, 0, 0);
    m_view = viewFor(m_session.get());
    if (m_view) {
        layout->addWidget(m_view);
        m_view->show();
        setFocusProxy(m_view);
    }
}

TerminalViewHost::~TerminalViewHost()
{
    // The view outlives the host: hand it back, hidden, for the next host.
    if (m_view && m_view->parent() == this) {
        m_view->hide();
        m_view->setParent(nullptr);
    }
}

void TerminalViewHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startWhenSized();
}

void TerminalViewHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    startWhenSized();
}

void TerminalViewHost::paintEvent(QPaintEvent *)
{
    if (!m_view)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_view->defaultBackground());
}

void TerminalViewHost::startWhenSized()
{
    if (!m_session || m_session->hasStarted() || !isVisible() || width() <= 0 || height() <= 0)
        return;
    // On the next turn of the event loop the view has its real size; the shell
    // starts with the grid that fits it.
    QTimer::singleShot(0, m_session.get(), [session = m_session.get(), view = QPointer<OrvTerminalView>(m_view)] {
        if (view && view->isVisible()) {
            const QSize grid = view->fittingGrid();
            session->resize(grid.width(), grid.height());
        }
        session->startIfNeeded();
    });
}

} // namespace orv
