/*
 * Places the tab content, the divider and the results column by hand, one above the other, from a
 * single ratio. A drag on the handle and the plan preview's animation both change that ratio
 * through setTerminalRatio, which lays the parts out again. Resizes, layout requests and showing
 * or hiding the results also end in arrange(). A drag has to pass dragStarted() before
 * dragMoved(), since the moves are measured from the ratio stored there.
 */
#include "ui/shell/RootViewSplitArea.h"

#include "ui/base/OrvTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace orv {

// The divider: a clear 5-point strip over a faint separator with a small grip in its
// middle. The whole strip takes the drag; the pointer shows the up-down resize shape.
class RootViewSplitArea::DragHandle final : public QWidget {
public:
    explicit DragHandle(RootViewSplitArea *area) : QWidget(area), m_area(area)
    {
        setObjectName(QStringLiteral("resultsDragHandle"));
        setFixedHeight(int(RootViewLogic::kDragHandleHeight));
        cursorOnHover(this, QCursor(Qt::SizeVerCursor));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), OrvTheme::border()); // the separator colour, faint
        QColor grip = OrvTheme::textSecondary();
        // Scales the theme colour's own alpha instead of replacing it, so a translucent colour
        // stays proportionally fainter.
        grip.setAlphaF(grip.alphaF() * 0.2f);
        QPainterPath path;
        path.addRoundedRect(QRectF((width() - 32) / 2.0, (height() - 2) / 2.0, 32, 2), 1, 1);
        p.fillPath(path, grip);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // Kept in global coordinates because the handle moves along with the divider; a local
        // position would shift under a resting pointer.
        m_pressY = event->globalPosition().y();
        m_dragging = false;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressY || !(event->buttons() & Qt::LeftButton))
            return QWidget::mouseMoveEvent(event);
        const double translation = event->globalPosition().y() - *m_pressY;
        if (!m_dragging) {
            // Travel below one point does not start a drag, so a plain click neither changes the
            // ratio nor stops a running focus animation.
            if (std::abs(translation) < 1)
                return;
            m_dragging = true;
            // Must come before the first dragMoved(), which reads the start ratio stored here.
            m_area->dragStarted();
        }
        m_area->dragMoved(translation);
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_pressY.reset();
        if (m_dragging)
            m_area->m_drag.end();
        m_dragging = false;
        event->accept();
    }

private:
    RootViewSplitArea *m_area;
    std::optional<double> m_pressY;
    bool m_dragging = false;
};

RootViewSplitArea::RootViewSplitArea(QWidget *tabContent, QWidget *resultsColumn, QWidget *parent)
    : QWidget(parent), m_tabContent(tabContent), m_resultsColumn(resultsColumn), m_handle(new DragHandle(this)),
      m_focusAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("rootSplitArea"));
    // Reparenting makes both widgets children of this area, so Qt deletes them with it.
    m_tabContent->setParent(this);
    m_resultsColumn->setParent(this);
    m_handle->hide();
    m_resultsColumn->hide();

    m_focusAnimation->setDuration(200);
    m_focusAnimation->setEasingCurve(QEasingCurve::OutQuad);
    // Every animation step takes the same path as a drag, so the parts are laid out again as the
    // ratio changes.
    connect(m_focusAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setTerminalRatio(value.toDouble()); });
}

RootViewSplitArea::~RootViewSplitArea() = default;

QWidget *RootViewSplitArea::dragHandle() const
{
    return m_handle;
}

// Takes the ratio as given, without limiting it; for a drag, DividerDrag::ratioAfter has already
// applied the limits.
void RootViewSplitArea::setTerminalRatio(double ratio)
{
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    arrange();
}

void RootViewSplitArea::setResultsShown(bool shown)
{
    if (shown == m_resultsShown)
        return;
    m_resultsShown = shown;
    arrange();
}

// Animates the divider up to give the plan room: a ratio of 0.6 glides to 0.55 in 200 ms, while
// 0.4 is its own target and returns early.
void RootViewSplitArea::focusPlanPreview()
{
    const double target = RootViewLogic::planPreviewFocusRatio(m_ratio);
    if (target == m_ratio)
        return;
    // A running animation is stopped first so that the new one starts from the ratio reached so
    // far.
    m_focusAnimation->stop();
    m_focusAnimation->setStartValue(m_ratio);
    m_focusAnimation->setEndValue(target);
    m_focusAnimation->start();
}

SplitHeights RootViewSplitArea::currentHeights() const
{
    // The column's minimum is passed on only while it is shown. It limits the heights but leaves
    // m_ratio alone, so the content regains its share when the need shrinks.
    return RootViewLogic::splitHeights(height(), m_ratio, m_resultsShown,
                                       m_resultsShown ? m_resultsColumn->minimumSizeHint().height() : 0);
}

bool RootViewSplitArea::event(QEvent *event)
{
    // The results column is placed by hand, so a change of the room it needs arrives
    // here as a layout request.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

void RootViewSplitArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void RootViewSplitArea::arrange()
{
    const SplitHeights heights = currentHeights();
    const int total = height();
    // Only the content height is rounded, and the other parts follow from it in whole pixels,
    // leaving no gap. With a height of 601, a ratio of 0.6 and room enough for the results, 360.6
    // becomes 361, the handle starts there and the results take the last 235.
    const int content = m_resultsShown ? std::clamp(int(std::lround(heights.content)), 0, total) : total;
    m_tabContent->setGeometry(0, 0, width(), content);
    m_handle->setVisible(m_resultsShown);
    m_resultsColumn->setVisible(m_resultsShown);
    if (!m_resultsShown)
        return;
    const int handle = int(RootViewLogic::kDragHandleHeight);
    m_handle->setGeometry(0, content, width(), handle);
    // The lower bound of 0 matters when the area is too short to fit the handle below the content.
    m_resultsColumn->setGeometry(0, content + handle, width(), std::max(0, total - content - handle));
}

void RootViewSplitArea::dragStarted()
{
    // Without this the animation's next step would overwrite the ratio set by the pointer.
    m_focusAnimation->stop();
    m_drag.begin(m_ratio);
}

void RootViewSplitArea::dragMoved(double translation)
{
    // Once the pointer is past a limit the ratio stops changing, and setTerminalRatio returns
    // without a new layout.
    setTerminalRatio(m_drag.ratioAfter(translation, height()));
}

} // namespace orv

#include "moc_RootViewSplitArea.cpp"
