/*
 * Shows the file extensions that take the most space as rows of a scrollable list, each with a
 * label, a proportional bar and two figures. Both setters store their input and call rebuild,
 * which gets its data from aggregates; that method asks the node again when the key of node id and
 * tick has changed, and otherwise hands back the stored vector. By comparing the key before and
 * after that call, rebuild learns whether the rows must be replaced. The layout ends in a stretch
 * that is kept through each rebuild, so the rows stay packed at the top.
 */
#include "ui/disk/DiskTopExtensionsView.h"

#include "ui/base/OrvTheme.h"
#include "ui/disk/DiskViewSupport.h"
#include "ui/disk/TreemapColorMapper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace orv {

namespace {

class ExtensionBar : public QWidget {
public:
    ExtensionBar(double fraction, QColor color, QWidget *parent) : QWidget(parent), m_fraction(fraction), m_color(color)
    {
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(track, withAlpha(OrvTheme::textSecondary(), 0.08));
        // At fraction 0 the track alone remains; a bar 200 wide at 0.25 gets its left 50 pixels
        // filled.
        if (m_fraction > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 3, 3);
            painter.fillPath(fill, m_color);
        }
    }

private:
    double m_fraction;
    QColor m_color;
};

} // namespace

DiskTopExtensionsView::DiskTopExtensionsView(int limit, QWidget *parent) : QWidget(parent), m_limit(limit)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 8, 0, 8);
    m_rows->setSpacing(2);
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    layout->addWidget(scroll);
}

void DiskTopExtensionsView::setNode(const DiskNodePtr &node, int refreshTick)
{
    m_node = node;
    m_refreshTick = refreshTick;
    rebuild();
}

void DiskTopExtensionsView::setRefreshTick(int refreshTick)
{
    if (refreshTick == m_refreshTick)
        return;
    m_refreshTick = refreshTick;
    rebuild();
}

// The reference points at the member, so a later call under another key changes what the caller
// sees.
const std::vector<ExtensionAggregate> &DiskTopExtensionsView::aggregates()
{
    if (!m_node) {
        m_key.clear();
        m_aggregates.clear();
        return m_aggregates;
    }
    // A node that changes in place keeps its id, so its new totals appear here once the tick
    // moves.
    const QString key = m_node->id().toString(QUuid::WithoutBraces) + u'|' + QString::number(m_refreshTick);
    if (key == m_key)
        return m_aggregates;
    std::vector<ExtensionAggregate> all = m_node->aggregateByExtension();
    // A negative limit counts as 0, and a short list is left alone: with limit 10, 25 entries are
    // cut to 10 and 4 stay 4.
    if (all.size() > size_t(std::max(m_limit, 0)))
        all.resize(size_t(std::max(m_limit, 0)));
    m_aggregates = std::move(all);
    m_key = key;
    return m_aggregates;
}

double DiskTopExtensionsView::fraction(qint64 total, qint64 largest)
{
    // The divisor is at least 1, so a list of zero totals gives 0 / 1 = 0 rather than a division
    // by zero; 50 against 200 gives 0.25.
    return std::min(double(total) / double(std::max<qint64>(largest, 1)), 1.0);
}

QString DiskTopExtensionsView::countText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" arquivo") : QStringLiteral(" arquivos"));
}

QColor DiskTopExtensionsView::barColor(const QString &ext)
{
    QColor color = QColor::fromHsvF(float(TreemapColorMapper::hueForKey(ext)), 0.55f, 0.7f, 1.0f);
    color.setAlphaF(0.65f);
    return color;
}

void DiskTopExtensionsView::rebuild()
{
    // A copy, because aggregates may replace m_key.
    const QString before = m_key;
    const auto &list = aggregates();
    // The extra 1 is the stretch. With no node from the start the key stays empty and the count is
    // 0 + 1, so this returns too.
    if (m_key == before && m_rows->count() == qsizetype(list.size()) + 1)
        return;
    // takeAt hands the item to the caller, and deleting a layout item leaves its widget alive,
    // hence the two separate deletions.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        if (QWidget *w = item->widget()) {
            // deleteLater waits for the event loop; until then the old row would still show among
            // the new ones.
            w->hide();
            w->deleteLater(); // a button of it may be the sender of what rebuilds
        }
        delete item;
    }
    const qint64 largest = list.empty() ? 1 : list.front().totalSize;
    int index = 0;
    for (const ExtensionAggregate &entry : list) {
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("extensionRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 5, 12, 5);
        h->setSpacing(10);
        auto *label = new QLabel(u'.' + entry.ext, row);
        // The text stems from file names, so it must not be read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(60);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont mono(QStringLiteral("monospace"));
        mono.setPointSizeF(11);
        mono.setWeight(QFont::Medium);
        label->setFont(mono);
        h->addWidget(label);
        h->addWidget(new ExtensionBar(fraction(entry.totalSize, largest), barColor(entry.ext), row), 1);
        auto *figures = new QWidget(row);
        figures->setFixedWidth(80);
        auto *v = new QVBoxLayout(figures);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto *total = new QLabel(DiskViewSupport::bytes(entry.totalSize), figures);
        total->setTextFormat(Qt::PlainText);
        QFont totalFont(QStringLiteral("monospace"));
        totalFont.setPointSizeF(10);
        totalFont.setWeight(QFont::Medium);
        total->setFont(totalFont);
        total->setAlignment(Qt::AlignRight);
        auto *count = new QLabel(countText(entry.count), figures);
        count->setTextFormat(Qt::PlainText);
        QFont countFont = count->font();
        countFont.setPointSizeF(9);
        count->setFont(countFont);
        count->setAlignment(Qt::AlignRight);
        OrvTheme::setTextColor(count, OrvTheme::textSecondary());
        v->addWidget(total);
        v->addWidget(count);
        h->addWidget(figures);
        m_rows->insertWidget(index++, row);
    }
}

} // namespace orv

#include "moc_DiskTopExtensionsView.cpp"
