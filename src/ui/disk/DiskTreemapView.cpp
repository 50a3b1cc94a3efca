#include "ui/disk/DiskTreemapView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskNodeContextMenu.h"
#include "ui/disk/TreemapColorMapper.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

namespace orv {

namespace {

bool holds(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

DiskTreemapView::DiskTreemapView(AppState *state, DiskViewCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_state(state), m_callbacks(std::move(callbacks))
{
    setMouseTracking(true);
    setMinimumWidth(300);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(this, &DiskTreemapView::revealRequested, this, [](const QString &path) { DiskViewSupport::reveal(path); });
}

void DiskTreemapView::setNode(const DiskNodePtr &node, int refreshTick)
{
    const bool changed = node != m_node;
    m_node = node;
    m_refreshTick = refreshTick;
    if (changed) {
        m_hoveredId.reset();
        m_tooltipText.clear();
        m_tooltipPosition = {};
        m_showTooltip = false;
        m_cacheKey.clear();
        m_rects.clear();
        m_pressedIndex = -1;
        m_hoveredIndex = -1;
    }
    update();
}

void DiskTreemapView::setRefreshTick(int refreshTick)
{
    if (refreshTick == m_refreshTick)
        return;
    m_refreshTick = refreshTick;
    update();
}

const QList<TreemapRect> &DiskTreemapView::cachedRects()
{
    if (!m_node) {
        m_rects.clear();
        m_cacheKey.clear();
        return m_rects;
    }
    const QString key = DiskViewSupport::idText(*m_node) + u'|' + QString::number(m_refreshTick) + u'|' + QString::number(width())
        + u'x' + QString::number(height());
    if (key == m_cacheKey)
        return m_rects;
    m_rects = TreemapLayout::squarify(m_node->sortedChildren(), m_node->size, QRectF(0, 0, width(), height()));
    m_cacheKey = key;
    m_hoveredIndex = -1;
    return m_rects;
}

qsizetype DiskTreemapView::rectIndexAt(const QPointF &point)
{
    const auto &rects = cachedRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (holds(rects[i].rect, point))
            return i;
    }
    return -1;
}

QString DiskTreemapView::shortLabel(const QString &name)
{
    return name.size() > 8 ? name.left(8) + QStringLiteral("...") : name;
}

void DiskTreemapView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty = event->rect();
    const auto &rects = cachedRects();
    const QPen hoverPen(OrvTheme::accent(), 1.5);
    const QPen plainPen(QColor(0, 0, 0, 38), 0.5);
    QFont nameFont = font();
    nameFont.setWeight(QFont::Medium);
    QFont sizeFont = font();
    QFont smallFont = font();
    smallFont.setPointSizeF(8);
    for (const TreemapRect &item : rects) {
        const QRectF r = item.rect.adjusted(1, 1, -1, -1);
        // Labels are not clipped to their rectangle: a neighbour's may reach into the area.
        if (!(r.width() > 0) || !(r.height() > 0) || !dirty.intersects(item.rect.adjusted(-150, -12, 150, 12)))
            continue;
        const DiskNode &node = *item.node;
        const bool hovered = m_hoveredId && *m_hoveredId == node.id();
        QColor fill = TreemapColorMapper::color(node);
        fill.setAlphaF(float(hovered ? 0.95 : 0.7));
        painter.setBrush(fill);
        painter.setPen(hovered ? hoverPen : plainPen);
        painter.drawRoundedRect(r, 2, 2);

        if (r.width() > 50 && r.height() > 24) {
            if (DiskViewSupport::isEnterable(node) && r.width() > 70 && r.height() > 36) {
                const QPixmap chevron = symbolPixmap(QStringLiteral("chevron.right.circle.fill"), 12,
                                                     QColor(255, 255, 255, 217), devicePixelRatioF());
                painter.drawPixmap(QPointF(r.right() - 10 - 6, r.top() + 10 - 6), chevron);
            }
            nameFont.setPointSizeF(std::max(std::min(r.width() / 12.0, 12.0), 9.0));
            painter.setFont(nameFont);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(r.center().x() - 500, r.center().y() - 6 - 20, 1000, 40), Qt::AlignCenter,
                             node.name());
            sizeFont.setPointSizeF(std::max(std::min(r.width() / 14.0, 10.0), 8.0));
            painter.setFont(sizeFont);
            painter.setPen(QColor(255, 255, 255, 217));
            painter.drawText(QRectF(r.center().x() - 500, r.center().y() + 8 - 20, 1000, 40), Qt::AlignCenter,
                             DiskViewSupport::bytes(node.size));
        } else if (r.width() > 30 && r.height() > 14) {
            painter.setFont(smallFont);
            painter.setPen(QColor(255, 255, 255, 230));
            painter.drawText(QRectF(r.center().x() - 500, r.center().y() - 20, 1000, 40), Qt::AlignCenter,
                             shortLabel(node.name()));
        }
    }
    if (m_showTooltip)
        DiskViewSupport::paintTooltip(painter, m_tooltipText, m_tooltipPosition, width(), 60, 20);
}

QRect DiskTreemapView::hoverArea() const
{
    QRectF area;
    if (m_hoveredIndex >= 0 && m_hoveredIndex < m_rects.size())
        area = m_rects[m_hoveredIndex].rect.adjusted(-2, -2, 2, 2);
    if (m_showTooltip)
        area |= DiskViewSupport::tooltipRect(font(), m_tooltipText, m_tooltipPosition, width(), 60, 20)
                    .adjusted(-2, -2, 2, 6);
    return area.toAlignedRect();
}

void DiskTreemapView::hoverAt(const QPointF &point)
{
    const qsizetype index = rectIndexAt(point);
    if (index < 0) {
        clearHover();
        return;
    }
    const TreemapRect &item = m_rects[index];
    if (m_hoveredId && *m_hoveredId == item.node->id() && m_showTooltip)
        return;
    const QRect before = hoverArea();
    m_hoveredIndex = index;
    m_hoveredId = item.node->id();
    m_tooltipText = DiskViewSupport::hoverText(*item.node);
    m_tooltipPosition = QPointF(item.rect.center().x(), item.rect.top() - 4);
    m_showTooltip = true;
    setCursor(DiskViewSupport::isEnterable(*item.node) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update(before | hoverArea());
}

void DiskTreemapView::clearHover()
{
    if (!m_hoveredId)
        return;
    const QRect before = hoverArea();
    m_hoveredId.reset();
    m_hoveredIndex = -1;
    m_showTooltip = false;
    setCursor(Qt::ArrowCursor);
    update(before);
}

void DiskTreemapView::mouseMoveEvent(QMouseEvent *event)
{
    hoverAt(event->position());
}

void DiskTreemapView::leaveEvent(QEvent *)
{
    clearHover();
}

void DiskTreemapView::mousePressEvent(QMouseEvent *event)
{
    m_pressedIndex = event->button() == Qt::LeftButton ? rectIndexAt(event->position()) : -1;
}

void DiskTreemapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype index = rectIndexAt(event->position());
    const qsizetype pressed = std::exchange(m_pressedIndex, -1);
    if (index < 0 || index != pressed)
        return;
    const DiskNodePtr node = m_rects[index].node;
    if (DiskViewSupport::isEnterable(*node)) {
        if (m_callbacks.onNavigate)
            m_callbacks.onNavigate(node);
    } else if (!node->isDirectory) {
        Q_EMIT revealRequested(node->path());
    }
}

void DiskTreemapView::contextMenuEvent(QContextMenuEvent *event)
{
    const qsizetype index = rectIndexAt(event->pos());
    if (index < 0)
        return;
    const DiskNodePtr node = m_rects[index].node;
    DiskNodeContextMenu::Context context;
    context.state = m_state;
    context.node = node;
    if (DiskViewSupport::isEnterable(*node)) {
        context.onNavigate = [go = m_callbacks.onNavigate](const DiskNodePtr &n) {
            if (go)
                go(n);
        };
    }
    context.onMutated = m_callbacks.onMutated;
    context.onMessage = m_callbacks.onMessage;
    context.guard = m_callbacks.guard ? m_callbacks.guard.data() : this;
    context.dialogParent = this;
    DiskNodeContextMenu::popup(context, this, event->globalPos());
}

} // namespace orv
