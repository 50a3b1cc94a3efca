/*
 * Arranges child items in rows that wrap at the given width. The static compute pass turns ideal
 * sizes into positions and a total extent. The size hint, the height for a width and the final
 * placement all go through it, so a height reported for a width matches the rows laid out at that
 * width.
 */
#include "ui/settings/FlowLayout.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace orv {

FlowLayout::Result FlowLayout::compute(const QList<QSizeF> &sizes, qreal spacing, qreal maxWidth)
{
    Result r;
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    for (const QSizeF &s : sizes) {
        // A child at the start of a row stays there even when wider than maxWidth. With spacing 10
        // and widths 60 and 50, the second child starts at 70 and ends at 120: it fits 120 but
        // wraps at 119.
        if (x > 0 && x + s.width() > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        r.positions.append({x, y});
        r.sizes.append(s);
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, s.height());
        r.width = std::max(r.width, x);
    }
    r.height = y + rowHeight;
    return r;
}

FlowLayout::FlowLayout(qreal spacing, QWidget *parent) : QLayout(parent), m_flowSpacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop; the layout owns its items,
    // not the widgets they wrap.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // An index out of range gives null, as QLayout expects from itemAt.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSizeF> FlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items)
        sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

QSize FlowLayout::sizeHint() const
{
    // An infinite width lets no child wrap, so the ideal size is one single row.
    const Result r = compute(itemSizes(), m_flowSpacing, std::numeric_limits<qreal>::infinity());
    return QSize(int(std::ceil(r.width)), int(std::ceil(r.height)));
}

QSize FlowLayout::minimumSize() const
{
    qreal widest = 0;
    for (const QSizeF &s : itemSizes())
        widest = std::max(widest, s.width());
    return QSize(int(std::ceil(widest)), 0);
}

int FlowLayout::heightForWidth(int width) const
{
    return int(std::ceil(compute(itemSizes(), m_flowSpacing, width).height));
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const Result r = compute(itemSizes(), m_flowSpacing, rect.width());
    for (qsizetype i = 0; i < r.positions.size(); ++i)
        m_items.at(i)->setGeometry(QRect(QPoint(int(rect.x() + r.positions.at(i).x()), int(rect.y() + r.positions.at(i).y())),
                                         r.sizes.at(i).toSize()));
}

} // namespace orv

#include "moc_FlowLayout.cpp"
