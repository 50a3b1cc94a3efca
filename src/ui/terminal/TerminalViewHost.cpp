#include "ui/terminal/TerminalViewHost.h"

#include "ui/terminal/OrvTerminalView.h"
#include "ui/terminal/TerminalViewRegistry.h"

#include <QTimer>
#include <QPainter>
#include <QVBoxLayout>

namespace orv {

TerminalViewHost::TerminalViewHost(std::shared_ptr<TerminalSession> session, TerminalViewRegistry &views,
                                   QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_views(&views)
{
    auto *layout = new QVBoxLayout(this);
    // A little air between the window's edge and the first column and row of text.
    layout->setContentsMargins(8, 6, 0, 0);
    m_view = views.viewFor(m_session.get());
    if (m_view) {
        layout->addWidget(m_view);
        m_view->show();
        setFocusProxy(m_view);
    }
}

OrvTerminalView *TerminalViewHost::terminalView() const
{
    return m_view;
}

TerminalViewHost::~TerminalViewHost()
{
    // The view outlives the host: hand it back, hidden, for the next host.
    if (m_view && m_views && m_view->parent() == this)
        m_views->park(m_view);
    // A host going away while the view already lives in the next one must not take the
    // keyboard from it: through the proxy, QWidget's destructor would clear its focus.
    setFocusProxy(nullptr);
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
    // The layout has placed the view before the host hears of its own show or resize:
    // the shell starts now, at the grid that fits, and reads its start files while the
    // window maps and paints its first frame.
    if (m_view && m_view->isVisible() && m_view->width() > 0 && m_view->height() > 0) {
        const QSize grid = m_view->fittingGrid();
        m_session->resize(grid.width(), grid.height());
        m_session->startIfNeeded();
        return;
    }
    // The view is not placed yet: on the next turn of the event loop it is.
    QTimer::singleShot(0, m_session.get(), [session = m_session.get(), view = QPointer<OrvTerminalView>(m_view)] {
        if (view && view->isVisible()) {
            const QSize grid = view->fittingGrid();
            session->resize(grid.width(), grid.height());
        }
        session->startIfNeeded();
    });
}

} // namespace orv

#include "moc_TerminalViewHost.cpp"
