/*
 * Paints the segments of the displayed folder and turns pointer events into hover, navigation,
 * reveal and menu actions. Three cached stages build on each other: cachedArcs() makes the segment
 * list, ensureCanvas() the outlines, and paintEvent() a picture of them all. Each stage compares a
 * text key and is skipped on a match, so a hover change costs little. Hover is remembered as a
 * node id, not a list position, so it does not depend on the order of a rebuilt list.
 */
#include "ui/disk/DiskSunburstView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskNodeContextMenu.h"
#include "ui/disk/TreemapColorMapper.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <cmath>

namespace orv {

namespace {

// The outline of a segment: Qt's angles run counter-clockwise from 3 o'clock, ours
// clockwise from 12.
QPainterPath arcPath(const ArcItem &arc, const QPointF &c)
{
    // A segment from 0 to 90 starts at Qt's 90, the top, and sweeps by -90 to Qt's 0, the right.
    const double qtStart = 90.0 - arc.startDegrees;
    const double sweep = -(arc.endDegrees - arc.startDegrees);
    const QRectF outer(c.x() - arc.outerRadius, c.y() - arc.outerRadius, 2 * arc.outerRadius, 2 * arc.outerRadius);
    const QRectF inner(c.x() - arc.innerRadius, c.y() - arc.innerRadius, 2 * arc.innerRadius, 2 * arc.innerRadius);
    QPainterPath path;
    path.arcMoveTo(outer, qtStart);
    path.arcTo(outer, qtStart, sweep);
    // The inner arc runs backwards from the end angle. arcTo() joins it to the outer arc with a
    // straight line, and closing the path draws the other radial edge.
    path.arcTo(inner, qtStart + sweep, -sweep);
    path.closeSubpath();
    return path;
}

} // namespace

// ---- SunburstCenterButton ------------------------------------------------------------

SunburstCenterButton::SunburstCenterButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
}

// Copies the texts it needs and keeps no pointer to the node, so it must be called again when the
// node's data changes. Null leaves empty texts and a disabled button; a folder without a parent is
// disabled too and so emits no clicks.
void SunburstCenterButton::setNode(const DiskNode *node)
{
    m_name = node ? node->name() : QString();
    m_size = node ? DiskViewSupport::bytes(node->size) : QString();
    m_hasParent = node && node->parent();
    setEnabled(m_hasParent);
    setToolTip(m_hasParent ? QStringLiteral("Voltar para a pasta acima") : (node ? node->path() : QString()));
    setAccessibleName(m_name);
    update();
}

bool SunburstCenterButton::hitButton(const QPoint &pos) const
{
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = std::min(width(), height()) / 2.0;
    return std::hypot(pos.x() - c.x(), pos.y() - c.y()) <= r;
}

void SunburstCenterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QFont nameFont = font();
    nameFont.setPointSizeF(11);
    nameFont.setWeight(QFont::DemiBold);
    QFont sizeFont = font();
    sizeFont.setPointSizeF(10);
    QFont upFont = font();
    upFont.setPointSizeF(9);
    const QFontMetricsF nameMetrics(nameFont), sizeMetrics(sizeFont), upMetrics(upFont);
    const double arrow = m_hasParent ? 14 : 0;
    // The name may wrap onto two lines, so it is elided to twice the width less 4: a button 60
    // wide allows 116.
    const QString name = nameMetrics.elidedText(m_name, Qt::ElideMiddle, area.width() * 2 - 4);
    // The height of 1000 is only room to measure in; what counts is the height the wrapped name
    // really takes.
    const QRectF nameBox = nameMetrics.boundingRect(QRectF(0, 0, area.width(), 1000),
                                                    Qt::AlignHCenter | Qt::TextWordWrap, name);
    const double nameHeight = std::min(nameBox.height(), nameMetrics.lineSpacing() * 2);
    // This sum has to match the steps of y below, gaps of 2 included; changing one without the
    // other moves the block off centre.
    const double total = (m_hasParent ? arrow + 2 : 0) + nameHeight + 2 + sizeMetrics.height()
        + (m_hasParent ? 2 + upMetrics.height() : 0);
    double y = area.center().y() - total / 2;
    if (m_hasParent) {
        const QPixmap up = symbolPixmap(QStringLiteral("arrow.up.circle"), 14, OrvTheme::accent(), devicePixelRatioF());
        painter.drawPixmap(QPointF(area.center().x() - 7, y), up);
        y += arrow + 2;
    }
    painter.setFont(nameFont);
    painter.setPen(OrvTheme::textPrimary());
    painter.drawText(QRectF(area.left(), y, area.width(), nameHeight), Qt::AlignHCenter | Qt::TextWordWrap, name);
    y += nameHeight + 2;
    painter.setFont(sizeFont);
    painter.setPen(OrvTheme::textSecondary());
    painter.drawText(QRectF(area.left(), y, area.width(), sizeMetrics.height()), Qt::AlignHCenter, m_size);
    y += sizeMetrics.height() + 2;
    if (m_hasParent) {
        painter.setFont(upFont);
        // The pen is still the secondary colour set for the size.
        painter.drawText(QRectF(area.left(), y, area.width(), upMetrics.height()), Qt::AlignHCenter,
                         QStringLiteral("subir"));
    }
}

// ---- DiskSunburstView ------------------------------------------------------------------

struct DiskSunburstView::Canvas {
    QString key;                // the layout key the outlines belong to
    QList<QPainterPath> paths;  // one per cached segment
    QList<QRectF> bounds;       // their control-point rectangles
    QImage base;                // every segment unhovered, at the device pixel ratio
    // The layout key plus the pixel ratio the picture was drawn for; empty forces a redraw.
    QString baseKey;
};

DiskSunburstView::DiskSunburstView(DiskNodeServices services, DiskViewCallbacks callbacks, int maxDepth, QWidget *parent)
    : QWidget(parent), m_services(services), m_callbacks(std::move(callbacks)), m_maxDepth(maxDepth),
      m_canvas(std::make_unique<Canvas>())
{
    // Without tracking, move events arrive only while a button is held, and nothing would be
    // highlighted on a plain hover.
    setMouseTracking(true);
    m_center = new SunburstCenterButton(this);
    connect(m_center, &QAbstractButton::clicked, this, [this] {
        // The parent is looked up again at the click, because the button's enabled state dates
        // from its last setNode().
        if (m_node && m_node->parent() && m_callbacks.onNavigateUp)
            m_callbacks.onNavigateUp();
    });
    // The view answers its own signal, so emitting revealRequested is all that a click on a file
    // has to do.
    connect(this, &DiskSunburstView::revealRequested, this, [](const QString &path) { DiskViewSupport::reveal(path); });
    placeCenter();
}

// Defaulted here, where Canvas is a complete type; the unique_ptr could not delete it from the
// header.
DiskSunburstView::~DiskSunburstView() = default;

DiskSunburstLogic::Rings DiskSunburstView::rings() const
{
    return DiskSunburstLogic::rings(QSizeF(width(), height()), m_maxDepth);
}

// Nothing is rebuilt here: the changed id or tick alters the cache key, and the next paint or
// pointer event brings the list up to date.
void DiskSunburstView::setNode(const DiskNodePtr &node, int refreshTick)
{
    m_node = node;
    m_refreshTick = refreshTick;
    m_center->setNode(node.get());
    placeCenter();
    update();
}

// The tick is part of the cache key, so a new value makes the same folder at the same size be laid
// out again. The button holds copies of the node's texts and has to be given the node once more.
void DiskSunburstView::setRefreshTick(int refreshTick)
{
    if (refreshTick == m_refreshTick)
        return;
    m_refreshTick = refreshTick;
    m_center->setNode(m_node.get());
    update();
}

// Returns a reference to the member list, which a later call may refill when the key has changed;
// keep a node's shared pointer, not a reference to its segment, across code that can switch
// folders.
const QList<ArcItem> &DiskSunburstView::cachedArcs()
{
    if (!m_node) {
        m_arcs.clear();
        m_cacheKey.clear();
        return m_arcs;
    }
    // The key reads like ID|3|400x300: the folder, the tick and the view's size, which together
    // with the fixed m_maxDepth decide the layout.
    const QString key = m_node->id().toString(QUuid::WithoutBraces).toUpper() + u'|' + QString::number(m_refreshTick)
        + u'|' + QString::number(width()) + u'x' + QString::number(height());
    if (key == m_cacheKey)
        return m_arcs;
    m_arcs = DiskSunburstLogic::flattenArcs(m_node, 0, 360, 0, m_maxDepth, rings());
    m_cacheKey = key;
    return m_arcs;
}

void DiskSunburstView::placeCenter()
{
    const auto r = rings();
    const bool visible = m_node && r.drawable();
    m_center->setVisible(visible);
    if (!visible)
        return;
    // The hole inside the first ring is 2 * innerBase wide, so a side of 1.6 leaves a gap around
    // the button: with innerBase 22.8 it is 36.48 in a hole of 45.6. The minimum of 1 keeps a tiny
    // view from getting an empty rectangle.
    const double side = std::max(r.innerBase * 1.6, 1.0);
    const QPointF c = center();
    m_center->setGeometry(QRectF(c.x() - side / 2, c.y() - side / 2, side, side).toAlignedRect());
}

void DiskSunburstView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCenter();
}

// Keeps paths and bounds parallel to m_arcs, so that one index serves all three lists. Call it
// before indexing into the canvas.
void DiskSunburstView::ensureCanvas()
{
    cachedArcs();
    Canvas &canvas = *m_canvas;
    if (canvas.key == m_cacheKey && canvas.paths.size() == m_arcs.size())
        return;
    canvas.key = m_cacheKey;
    canvas.paths.clear();
    canvas.bounds.clear();
    canvas.paths.reserve(m_arcs.size());
    canvas.bounds.reserve(m_arcs.size());
    const QPointF c = center();
    for (const ArcItem &arc : m_arcs) {
        canvas.paths.append(arcPath(arc, c));
        canvas.bounds.append(canvas.paths.constLast().controlPointRect());
    }
    // New outlines make the old picture stale; without a key the next paint draws it again.
    canvas.baseKey.clear();
}

void DiskSunburstView::paintEvent(QPaintEvent *event)
{
    if (!rings().drawable())
        return;
    ensureCanvas();
    Canvas &canvas = *m_canvas;
    const qreal ratio = devicePixelRatioF();
    // The ratio belongs to the picture only: on a screen with another ratio the picture is
    // redrawn, while the outlines, in logical units, stay.
    const QString baseKey = canvas.key + u'@' + QString::number(ratio);
    if (canvas.baseKey != baseKey) {
        // Drawn once per layout; hovering then copies it and draws one segment on top.
        QImage base((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        // The image is allocated in device pixels, 800 for a width of 400 at ratio 2; setting the
        // ratio lets the painter use the same logical coordinates as the outlines.
        base.setDevicePixelRatio(ratio);
        base.fill(Qt::transparent);
        QPainter painter(&base);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(OrvTheme::bg(), 0.8), 0.5));
        for (qsizetype i = 0; i < m_arcs.size(); ++i) {
            QColor fill = TreemapColorMapper::color(*m_arcs[i].node);
            fill.setAlphaF(0.75f);
            painter.fillPath(canvas.paths[i], fill);
            painter.drawPath(canvas.paths[i]);
        }
        // The painter must let go of the image before it is moved into the canvas.
        painter.end();
        canvas.base = std::move(base);
        canvas.baseKey = baseKey;
    }
    const QRectF dirty = event->rect();
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), canvas.base);
    if (m_hoveredId) {
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < m_arcs.size(); ++i) {
            // The control-point rectangle encloses the whole outline, so a segment outside the
            // repainted area can be skipped without testing its shape.
            if (m_arcs[i].node->id() != *m_hoveredId || !dirty.intersects(canvas.bounds[i]))
                continue;
            // 0.8 over the picture's 0.75 comes to the 0.95 a hovered segment has over
            // the background; the wider accent outline covers the plain one.
            QColor fill = TreemapColorMapper::color(*m_arcs[i].node);
            fill.setAlphaF(0.8f);
            painter.fillPath(canvas.paths[i], fill);
            painter.setPen(QPen(OrvTheme::accent(), 1.5));
            painter.drawPath(canvas.paths[i]);
        }
    }
    if (m_showTooltip)
        DiskViewSupport::paintTooltip(painter, m_tooltipText, m_tooltipPosition, width(), 80, 24);
}

void DiskSunburstView::hoverAt(const QPointF &point)
{
    const auto &arcs = cachedArcs();
    const qsizetype index = DiskSunburstLogic::hitTest(arcs, point, center());
    if (index < 0) {
        clearHover();
        return;
    }
    const ArcItem &arc = arcs[index];
    // Moving within one segment changes nothing, so it asks for no repaint.
    if (m_hoveredId == arc.node->id() && m_showTooltip)
        return;
    // hoverArea() reads the current hover members, so the old area has to be taken before they
    // change. Repainting both areas together erases the old highlight and tooltip and draws the
    // new ones.
    const QRect before = hoverArea();
    m_hoveredId = arc.node->id();
    m_tooltipText = DiskViewSupport::hoverText(*arc.node);
    m_tooltipPosition = DiskSunburstLogic::tooltipAnchor(arc, center());
    m_showTooltip = true;
    update(before | hoverArea());
}

void DiskSunburstView::clearHover()
{
    if (!m_hoveredId && !m_showTooltip)
        return;
    const QRect before = hoverArea();
    m_hoveredId.reset();
    m_showTooltip = false;
    update(before);
}

QRect DiskSunburstView::hoverArea()
{
    QRectF area;
    if (m_hoveredId) {
        ensureCanvas();
        for (qsizetype i = 0; i < m_arcs.size(); ++i) {
            // The accent outline is 1.5 wide and reaches 0.75 beyond the path; the margin of 2
            // covers that and its smoothed edge.
            if (m_arcs[i].node->id() == *m_hoveredId)
                area |= m_canvas->bounds[i].adjusted(-2, -2, 2, 2);
        }
    }
    if (m_showTooltip)
        area |= DiskViewSupport::tooltipRect(font(), m_tooltipText, m_tooltipPosition, width(), 80, 24)
                    .adjusted(-2, -2, 2, 6);
    return area.toAlignedRect();
}

void DiskSunburstView::mouseMoveEvent(QMouseEvent *event)
{
    hoverAt(event->position());
}

void DiskSunburstView::leaveEvent(QEvent *)
{
    clearHover();
}

// Remembers the pressed segment for the release; a press of another button, or outside every
// segment, stores -1 and so cancels a click.
void DiskSunburstView::mousePressEvent(QMouseEvent *event)
{
    m_pressedIndex = event->button() == Qt::LeftButton
        ? DiskSunburstLogic::hitTest(cachedArcs(), event->position(), center())
        : -1;
}

void DiskSunburstView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto &arcs = cachedArcs();
    const qsizetype index = DiskSunburstLogic::hitTest(arcs, event->position(), center());
    // A click counts only when press and release hit the same segment, so dragging off a segment
    // before letting go does nothing. The exchange uses up the stored index.
    if (index < 0 || index != std::exchange(m_pressedIndex, -1))
        return;
    // A copy of the shared pointer, because navigating can replace the segment list while the node
    // is still in use.
    const DiskNodePtr node = arcs[index].node;
    // A folder that cannot be entered falls through both branches, and a click on it does nothing.
    if (DiskViewSupport::isEnterable(*node)) {
        if (m_callbacks.onNavigate)
            m_callbacks.onNavigate(node);
    } else if (!node->isDirectory) {
        Q_EMIT revealRequested(node->path());
    }
}

void DiskSunburstView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu belongs to the highlighted segment rather than to the event's position, so without
    // a highlight there is no menu.
    if (!m_hoveredId)
        return;
    DiskNodePtr node;
    for (const ArcItem &arc : cachedArcs()) {
        if (arc.node->id() == *m_hoveredId) {
            node = arc.node;
            break;
        }
    }
    // The remembered id may no longer be in the list after a new layout, for instance when the
    // node has shrunk below the smallest segment drawn.
    if (!node)
        return;
    DiskNodeContextMenu::Context context;
    context.services = m_services;
    context.node = node;
    // Captures a copy of the callback instead of the view, so the lambda itself does not need the
    // view to be alive when it runs.
    context.onNavigate = [go = m_callbacks.onNavigate](const DiskNodePtr &n) {
        if (go && n && DiskViewSupport::isEnterable(*n))
            go(n);
    };
    context.onMutated = m_callbacks.onMutated;
    context.onMessage = m_callbacks.onMessage;
    context.guard = m_callbacks.guard ? m_callbacks.guard.data() : this;
    context.dialogParent = this;
    DiskNodeContextMenu::popup(context, this, event->globalPos());
}

} // namespace orv

#include "moc_DiskSunburstView.cpp"
