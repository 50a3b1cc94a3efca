/*
 * Draws a node's children as a treemap and handles hover, click and context menu on its
 * rectangles. cachedRects computes the layout per node, tick and size; requestPicture copies what
 * drawing needs and has a pool thread paint the whole unhovered map into an image, which a queued
 * call hands back to the GUI thread. paintEvent then draws that image and paints just the hovered
 * area and the tooltip live, so moving the pointer does not redraw the map. The rectangles and the
 * copied items share their order, and the hover index serves for both. Hit tests go through
 * cachedRects too, so they work before the picture is ready.
 */
#include "ui/disk/DiskTreemapView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskNodeContextMenu.h"
#include "ui/disk/TreemapColorMapper.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace orv {

namespace {

// Left and top edges belong to the rectangle, right and bottom ones do not, so neighbours never
// both claim a point: with x ranges 0 to 50 and 50 to 100, x = 50 is in the second.
bool holds(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// What drawing one rectangle needs, copied from its node on the GUI thread so that the
// picture can be drawn elsewhere while the tree changes.
struct PaintItem {
    QRectF rect;
    QString name;
    qint64 size = 0;
    bool isDirectory = false;
    bool enterable = false;
    // Worked out where it is drawn, off the GUI thread for the picture.
    QColor color() const { return TreemapColorMapper::color(isDirectory, DiskNode::extensionKeyOf(name, isDirectory)); }
};
using PaintItems = std::vector<PaintItem>;

// The chevron of a folder that can be entered; its pixmap is cached once drawn.
QImage chevron(qreal ratio)
{
    return symbolPixmap(QStringLiteral("chevron.right.circle.fill"), 12, QColor(255, 255, 255, 217), ratio).toImage();
}

// Labels are not clipped to their rectangle: a neighbour's may reach into an area.
QRectF labelReach(const QRectF &rect)
{
    return rect.adjusted(-150, -12, 150, 12);
}

// The name and size fonts get a new point size for each large rectangle, so a set is working
// state: every painting pass makes its own and does not share it between threads.
struct Fonts {
    QFont name;
    QFont size;
    QFont small;
    explicit Fonts(const QFont &base) : name(base), size(base), small(base)
    {
        name.setWeight(QFont::Medium);
        small.setPointSizeF(8);
    }
};

void paintItem(QPainter &painter, const PaintItem &item, bool hovered, Fonts &fonts, const QImage &chevron)
{
    // One pixel less on each side leaves a gap of two between neighbours.
    const QRectF r = item.rect.adjusted(1, 1, -1, -1);
    // Written as negated comparisons so that a NaN side is skipped as well.
    if (!(r.width() > 0) || !(r.height() > 0))
        return;
    QColor fill = item.color();
    fill.setAlphaF(float(hovered ? 0.95 : 0.7));
    painter.setBrush(fill);
    painter.setPen(hovered ? QPen(OrvTheme::accent(), 1.5) : QPen(QColor(0, 0, 0, 38), 0.5));
    painter.drawRoundedRect(r, 2, 2);
    if (r.width() > 50 && r.height() > 24) {
        // The symbol is 12 wide and its centre lies 10 in from the top right corner: with right =
        // 200 and top = 50 it is drawn at (184, 54).
        if (item.enterable && r.width() > 70 && r.height() > 36)
            painter.drawImage(QPointF(r.right() - 10 - 6, r.top() + 10 - 6), chevron);
        // A twelfth of the width, held between 9 and 12 points: 120 wide gives 10, 60 would give 5
        // and gets 9, 300 would give 25 and gets 12.
        fonts.name.setPointSizeF(std::max(std::min(r.width() / 12.0, 12.0), 9.0));
        painter.setFont(fonts.name);
        painter.setPen(Qt::white);
        // The box is far wider than the rectangle and serves to centre the text: 40 high from 26
        // above the centre, its middle is 6 above it. The size line below is centred 8 under it in
        // the same way.
        painter.drawText(QRectF(r.center().x() - 500, r.center().y() - 6 - 20, 1000, 40), Qt::AlignCenter, item.name);
        fonts.size.setPointSizeF(std::max(std::min(r.width() / 14.0, 10.0), 8.0));
        painter.setFont(fonts.size);
        painter.setPen(QColor(255, 255, 255, 217));
        painter.drawText(QRectF(r.center().x() - 500, r.center().y() + 8 - 20, 1000, 40), Qt::AlignCenter,
                         DiskViewSupport::bytes(item.size));
    } else if (r.width() > 30 && r.height() > 14) {
        // Reached by 40 x 30 as well as by a wide but flat 60 x 20. Anything smaller gets its fill
        // and no text.
        painter.setFont(fonts.small);
        painter.setPen(QColor(255, 255, 255, 230));
        painter.drawText(QRectF(r.center().x() - 500, r.center().y() - 20, 1000, 40), Qt::AlignCenter,
                         DiskTreemapView::shortLabel(item.name));
    }
}

} // namespace

// The rendered map and the bookkeeping of its rendering. It is read and written on the GUI thread
// only; the worker gets copies and a shared pointer to the constant items.
struct DiskTreemapView::Picture {
    QString itemsKey; // the layout key `items` was copied for
    std::shared_ptr<const PaintItems> items;
    QImage image; // every rectangle unhovered
    QString imageKey;
    // The key being rendered now, which stops each repaint from starting the same job again.
    QString pendingKey;
    // Number of the latest job; a result carrying an older one is dropped.
    quint64 ticket = 0;
};

DiskTreemapView::DiskTreemapView(DiskNodeServices services, DiskViewCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_services(services), m_callbacks(std::move(callbacks)), m_picture(std::make_unique<Picture>())
{
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // not work.
    setMouseTracking(true);
    setMinimumWidth(300);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    chevron(devicePixelRatioF()); // rendered now, not in the first frame
    connect(this, &DiskTreemapView::revealRequested, this, [](const QString &path) { DiskViewSupport::reveal(path); });
}

// Defaulted here, where Picture is a complete type and can be deleted.
DiskTreemapView::~DiskTreemapView() = default;

void DiskTreemapView::setNode(const DiskNodePtr &node, int refreshTick)
{
    const bool changed = node != m_node;
    if (!changed && refreshTick == m_refreshTick)
        return; // the tab follows several signals; an unchanged node keeps its picture
    m_node = node;
    m_refreshTick = refreshTick;
    // Hover, press and rectangles refer to the old node's children. After a mere tick change the
    // hovered id stays, and paintEvent finds its rectangle again.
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
    // Has the form id|3|800x600, so a new tick or a resize leads to a new layout at the next call.
    const QString key = DiskViewSupport::idText(*m_node) + u'|' + QString::number(m_refreshTick) + u'|' + QString::number(width())
        + u'x' + QString::number(height());
    if (key == m_cacheKey)
        return m_rects;
    m_rects = TreemapLayout::squarify(m_node->sortedChildren(), m_node->size, QRectF(0, 0, width(), height()));
    m_cacheKey = key;
    // The index belonged to the old order; m_hoveredId is kept to find the new one.
    m_hoveredIndex = -1;
    return m_rects;
}

// May recompute the layout through cachedRects, so references into m_rects taken earlier must not
// be used after it. Returns -1 outside all rectangles.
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
    // "document" has 8 characters and stays whole; "documents" becomes "document...".
    return name.size() > 8 ? name.left(8) + QStringLiteral("...") : name;
}

// The image key is the layout key plus the pixel ratio, as in 800x600@2. A move to a screen with
// another ratio thus asks for a new image but keeps the layout.
bool DiskTreemapView::isPictureReady() const
{
    return !m_cacheKey.isEmpty() && m_picture->imageKey == m_cacheKey + u'@' + QString::number(devicePixelRatioF());
}

void DiskTreemapView::requestPicture(const QString &layoutKey)
{
    Picture &picture = *m_picture;
    const qreal ratio = devicePixelRatioF();
    const QString key = layoutKey + u'@' + QString::number(ratio);
    // The items depend on the layout alone, so a changed ratio reuses them. m_rects must belong to
    // layoutKey here, which holds because paintEvent calls cachedRects just before.
    if (picture.itemsKey != layoutKey) {
        auto items = std::make_shared<PaintItems>();
        items->reserve(std::size_t(m_rects.size()));
        for (const TreemapRect &r : m_rects) {
            const DiskNode &node = *r.node;
            items->push_back({r.rect, node.name(), node.size, node.isDirectory, DiskViewSupport::isEnterable(node)});
        }
        picture.items = std::move(items);
        picture.itemsKey = layoutKey;
    }
    if (layoutKey.isEmpty() || picture.imageKey == key || picture.pendingKey == key)
        return;
    picture.pendingKey = key;
    const quint64 ticket = ++picture.ticket;
    // QPixmap belongs to the GUI thread: the chevron travels as an image.
    const QImage chevronImage = chevron(ratio);
    // Device pixels: 800 x 600 at ratio 1.5 makes an image of 1200 x 900. Setting the ratio on the
    // image lets the worker paint in the same logical coordinates as the view.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    QPointer<DiskTreemapView> self(this);
    // The worker copies self but does not dereference it, since the view may be destroyed on the
    // GUI thread meanwhile. The shared items stay alive for the job even if the view replaces its
    // own.
    QThreadPool::globalInstance()->start([self, ticket, key, pixels, ratio, chevronImage, items = picture.items,
                                          fontText = font().toString()] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is moved away.
            QFont base;
            base.fromString(fontText);
            Fonts fonts(base);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            for (const PaintItem &item : *items)
                paintItem(painter, item, false, fonts, chevronImage);
        }
        // Posted to the application object because the view may no longer exist; self is checked
        // on the GUI thread, where it cannot vanish between the test and its use.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ticket, key, image = std::move(image)]() mutable {
                if (!self || self->m_picture->ticket != ticket)
                    return; // superseded, or the view is gone
                self->m_picture->image = std::move(image);
                self->m_picture->imageKey = key;
                self->m_picture->pendingKey.clear();
                self->update();
            },
            Qt::QueuedConnection);
    });
}

void DiskTreemapView::paintEvent(QPaintEvent *event)
{
    const auto &rects = cachedRects();
    requestPicture(m_cacheKey);
    const Picture &picture = *m_picture;
    // The index is missing after a new layout, or may point at another node; the id decides, and
    // the search gives the new index or leaves -1.
    if (m_hoveredId && (m_hoveredIndex < 0 || m_hoveredIndex >= rects.size()
                        || rects[m_hoveredIndex].node->id() != *m_hoveredId)) {
        m_hoveredIndex = -1;
        for (qsizetype i = 0; i < rects.size(); ++i) {
            if (rects[i].node->id() == *m_hoveredId) {
                m_hoveredIndex = i;
                break;
            }
        }
    }
    const QRectF live = m_hoveredId && m_hoveredIndex >= 0 ? rects[m_hoveredIndex].rect.adjusted(-2, -2, 2, 2) : QRectF();
    QPainter painter(this);
    if (isPictureReady()) {
        // The live area is cut out of the image, because the fills are translucent and the
        // unhovered rectangle would show through the hovered one.
        if (!live.isEmpty())
            painter.setClipRegion(QRegion(rect()) - live.toAlignedRect());
        painter.drawImage(QPointF(0, 0), picture.image);
        painter.setClipping(false);
    }
    const QRectF dirty = QRectF(event->rect()) & live;
    if (!dirty.isEmpty() && picture.items) {
        // The hovered area is drawn afresh, with every rectangle whose label reaches into it.
        painter.setClipRect(live.toAlignedRect());
        painter.setRenderHint(QPainter::Antialiasing);
        Fonts fonts(font());
        const QImage chevronImage = chevron(devicePixelRatioF());
        const PaintItems &items = *picture.items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (dirty.intersects(labelReach(items[i].rect)))
                paintItem(painter, items[i], qsizetype(i) == m_hoveredIndex, fonts, chevronImage);
        }
        painter.setClipping(false);
    }
    if (m_showTooltip)
        DiskViewSupport::paintTooltip(painter, m_tooltipText, m_tooltipPosition, width(), 60, 20);
}

// The part of the view that the present hover covers. The margin of 2 and the tooltip arguments
// match those in paintEvent; if they differed, traces of an old hover could remain on screen.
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
    // Valid because rectIndexAt has just brought m_rects up to date.
    const TreemapRect &item = m_rects[index];
    // Moves within the same rectangle cost no repaint.
    if (m_hoveredId && *m_hoveredId == item.node->id() && m_showTooltip)
        return;
    // Taken before the state changes, so the update covers both the place left and the place
    // entered.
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
    // Another button stores -1, which cancels a left press still under way.
    m_pressedIndex = event->button() == Qt::LeftButton ? rectIndexAt(event->position()) : -1;
}

void DiskTreemapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype index = rectIndexAt(event->position());
    // Cleared whatever follows. The click counts only if it was pressed and released in the same
    // rectangle.
    const qsizetype pressed = std::exchange(m_pressedIndex, -1);
    if (index < 0 || index != pressed)
        return;
    // A copy, as onNavigate may lead to setNode, which clears m_rects while the node is still in
    // use.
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
    context.services = m_services;
    context.node = node;
    if (DiskViewSupport::isEnterable(*node)) {
        // Captures the callback by value, so the menu entry does not reach back into the view.
        // Nodes that cannot be entered get no onNavigate.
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

#include "moc_DiskTreemapView.cpp"
