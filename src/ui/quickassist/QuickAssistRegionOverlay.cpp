/*
 * Lets the user mark a rectangle on a still picture and hands the matching pixels to a callback. A
 * press sets the anchor, moves stretch the mark from it, and the release passes the mark through
 * crop() to finish(), where cancelling ends too. m_done doubles as the state: it is emptied before
 * it is called, so whatever comes later, the destructor included, finds nothing left to answer.
 */
#include "ui/quickassist/QuickAssistRegionOverlay.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace orv {

// The overlay deletes itself after answering, so the returned pointer must not be kept beyond
// that. `done` must be callable: finish() takes an empty one as already answered and would leave
// the window open.
QuickAssistRegionOverlay *QuickAssistRegionOverlay::pick(const QImage &desktop, Done done)
{
    auto *overlay = new QuickAssistRegionOverlay(desktop, std::move(done));
    QRect virtualDesktop;
    for (QScreen *screen : QGuiApplication::screens())
        virtualDesktop = virtualDesktop.united(screen->geometry());
    overlay->setGeometry(virtualDesktop.isValid() ? virtualDesktop : QRect(QPoint(), desktop.size()));
    overlay->show();
    overlay->raise();
    overlay->activateWindow();
    // A window that bypasses the window manager may not be given the keyboard focus, and Escape
    // would then not arrive. Qt lets only a visible widget grab, hence after show().
    overlay->grabKeyboard();
    return overlay;
}

QuickAssistRegionOverlay::QuickAssistRegionOverlay(QImage desktop, Done done, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      m_desktop(std::move(desktop)), m_done(std::move(done))
{
    setObjectName(QStringLiteral("quickAssistRegionOverlay"));
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
}

QuickAssistRegionOverlay::~QuickAssistRegionOverlay()
{
    // Destroyed some other way: the caller still hears once.
    if (m_done)
        std::exchange(m_done, {})(std::nullopt);
}

std::optional<QImage> QuickAssistRegionOverlay::crop(const QRect &marked) const
{
    const QRect normal = marked.normalized();
    // The two-point QRect includes both corners, so a plain click is 1 by 1 and is refused here as
    // a cancel.
    if (normal.width() < 4 || normal.height() < 4 || width() <= 0 || height() <= 0)
        return std::nullopt;
    // The mark is in widget units, the picture in its own pixels. With a 3840 wide picture on a
    // 1920 wide widget sx is 2, and a mark at x 100, 50 wide, is cut at x 200, 100 wide. Rounding
    // may pass the edge, so the result is trimmed to the picture.
    const qreal sx = qreal(m_desktop.width()) / width();
    const qreal sy = qreal(m_desktop.height()) / height();
    const QRect source = QRect(qRound(normal.x() * sx), qRound(normal.y() * sy), qRound(normal.width() * sx),
                               qRound(normal.height() * sy))
                             .intersected(m_desktop.rect());
    if (source.isEmpty())
        return std::nullopt;
    return m_desktop.copy(source);
}

void QuickAssistRegionOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(rect(), m_desktop);
    QRegion dim(rect());
    const QRect marked = m_marked.normalized();
    if (!marked.isEmpty())
        dim -= QRegion(marked);
    p.setClipRegion(dim);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
    // The outline lies inside the mark, which the clip leaves out; it would not show with the clip
    // still set.
    p.setClipping(false);
    if (!marked.isEmpty()) {
        p.setPen(QPen(QColor(255, 255, 255, 220), 1, Qt::DashLine));
        p.drawRect(marked.adjusted(0, 0, -1, -1));
    }
}

void QuickAssistRegionOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        finish(std::nullopt);
        return;
    }
    m_anchor = event->position().toPoint();
    m_marked = QRect(*m_anchor, *m_anchor);
    update();
}

void QuickAssistRegionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also reports moves before any button is pressed.
    if (!m_anchor)
        return;
    m_marked = QRect(*m_anchor, event->position().toPoint());
    update();
}

void QuickAssistRegionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_anchor || event->button() != Qt::LeftButton)
        return;
    m_marked = QRect(*m_anchor, event->position().toPoint());
    finish(crop(m_marked));
}

void QuickAssistRegionOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        finish(std::nullopt);
}

void QuickAssistRegionOverlay::finish(std::optional<QImage> region)
{
    if (!m_done)
        return;
    // The callback runs last, with the keyboard released and the window hidden, so it may open
    // windows of its own. deleteLater() keeps the object alive until the event handler that called
    // this has returned.
    Done done = std::exchange(m_done, {});
    releaseKeyboard();
    hide();
    deleteLater();
    done(std::move(region));
}

} // namespace orv

#include "moc_QuickAssistRegionOverlay.cpp"
