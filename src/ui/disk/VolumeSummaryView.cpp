/*
 * Shows a volume, a scanned folder and a reclaimable total as blocks in one row. set stores the
 * three values and rebuild makes the whole body anew from them, so no label is ever updated in
 * place. A block whose value is absent, or too small in the case of the reclaimable total, is left
 * out. visibleTexts and barFraction read the finished widgets back, not the stored values.
 */
#include "ui/disk/VolumeSummaryView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskViewSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orv {

namespace {

constexpr qint64 kReclaimShownAbove = 52'428'800; // 50 MiB

// A thin rounded track with a fill on top. The fraction is fixed at construction; a new value
// comes with a new bar when the card is rebuilt.
class CapacityBar : public QWidget {
public:
    CapacityBar(double fraction, QWidget *parent) : QWidget(parent), m_fraction(fraction)
    {
        setObjectName(QStringLiteral("capacityBar"));
        setFixedHeight(6);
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
        painter.fillPath(track, withAlpha(OrvTheme::textSecondary(), 0.15));
        // Only the drawn width is capped: 0.5 fills 140 of 280 pixels, and 1.2 fills the whole
        // track. The colour test below uses the uncapped fraction.
        const double shown = std::min(m_fraction, 1.0);
        // A zero or negative fraction leaves the bare track.
        if (shown > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(0, 0, width() * shown, height()), 3, 3);
            painter.fillPath(fill, VolumeSummaryView::isCritical(m_fraction) ? OrvTheme::red() : OrvTheme::accent());
        }
    }

private:
    double m_fraction;
};

// Plain text is forced so that a volume name containing markup appears literally. An invalid
// colour means that the label keeps its inherited one.
QLabel *label(const QString &text, qreal points, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSizeF(points);
    f.setWeight(weight);
    l->setFont(f);
    if (color.isValid())
        OrvTheme::setTextColor(l, color);
    return l;
}

// A symbol and a text side by side.
QWidget *symbolLabel(const QString &symbol, const QString &text, const QColor &color, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(3);
    auto *icon = new QLabel(box);
    // The device pixel ratio is passed along so the symbol can be rendered for the screen's scale.
    icon->setPixmap(symbolPixmap(symbol, 10, color, box->devicePixelRatioF()));
    h->addWidget(icon);
    h->addWidget(label(text, 10, QFont::Normal, color, box));
    return box;
}

QWidget *verticalDivider(QWidget *parent)
{
    QFrame *line = dividerLine(Qt::Vertical, parent);
    line->setFixedHeight(36);
    return line;
}

} // namespace

VolumeSummaryView::VolumeSummaryView(QWidget *parent) : QWidget(parent)
{
    // Must be installed before rebuild runs, which adds the body through layout().
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, OrvTheme::bg());
    setPalette(p);
    rebuild();
}

double VolumeSummaryView::usedFraction(const VolumeInfo &volume)
{
    // Keeps the division from a zero total. With 1000 in total and 250 available the result is
    // 0.75.
    if (volume.totalCapacity < 1)
        return 0;
    return double(volume.totalCapacity - volume.availableCapacity) / double(volume.totalCapacity);
}

bool VolumeSummaryView::isCritical(double usedFraction)
{
    // The limit itself is not critical: exactly 0.9 keeps the accent colour.
    return usedFraction > 0.9;
}

void VolumeSummaryView::set(const std::optional<VolumeInfo> &volumeInfo, const DiskNodePtr &scannedNode,
                            qint64 reclaimableBytes)
{
    m_volume = volumeInfo;
    m_node = scannedNode;
    m_reclaimable = reclaimableBytes;
    rebuild();
}

// Replaces the body as a whole. The blocks are created from left to right, and visibleTexts relies
// on that creation order for its reading order.
void VolumeSummaryView::rebuild()
{
    if (m_body) {
        // deleteLater keeps the old body alive until control returns to the event loop. Hiding it
        // at once takes it out of the layout's space, so the old and new bodies never show side by
        // side.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);

    auto *drive = new QLabel(m_body);
    drive->setPixmap(symbolPixmap(QStringLiteral("externaldrive.fill"), 28, OrvTheme::accent(), devicePixelRatioF()));
    row->addWidget(drive);

    // Without a volume the drive symbol and the divider after this block still appear.
    if (m_volume) {
        auto *block = new QWidget(m_body);
        auto *v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        v->addWidget(label(m_volume->name, 13, QFont::DemiBold, QColor(), block));
        // The name and the bar keep to 280 points; the legend keeps its words whole.
        auto *bar = new CapacityBar(usedFraction(*m_volume), block);
        bar->setMaximumWidth(280);
        v->addWidget(bar);
        auto *legend = new QHBoxLayout();
        legend->setSpacing(12);
        // The same difference that usedFraction divides by the total, so legend and bar agree.
        const qint64 used = m_volume->totalCapacity - m_volume->availableCapacity;
        legend->addWidget(symbolLabel(QStringLiteral("square.fill"), DiskViewSupport::bytes(used),
                                      OrvTheme::textSecondary(), block));
        legend->addWidget(symbolLabel(QStringLiteral("square"),
                                      DiskViewSupport::bytes(m_volume->availableCapacity) + QStringLiteral(" livre"),
                                      OrvTheme::textSecondary(), block));
        legend->addWidget(label(DiskViewSupport::bytes(m_volume->totalCapacity) + QStringLiteral(" total"), 10,
                                QFont::Normal, withAlpha(OrvTheme::textSecondary(), 0.7), block));
        legend->addStretch(1);
        v->addLayout(legend);
        row->addWidget(block);
    }
    row->addWidget(verticalDivider(m_body));

    // A null node, as before a first scan, leaves this block out.
    if (m_node) {
        auto *block = new QWidget(m_body);
        auto *v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(label(QStringLiteral("Pasta analisada"), 10, QFont::Normal, OrvTheme::textSecondary(), block));
        v->addWidget(label(DiskViewSupport::bytes(m_node->size), 16, QFont::Bold, QColor(), block));
        auto *counts = new QHBoxLayout();
        counts->setSpacing(8);
        counts->addWidget(symbolLabel(QStringLiteral("doc"), QString::number(m_node->fileCount) + QStringLiteral(" arquivos"),
                                      OrvTheme::textSecondary(), block));
        counts->addWidget(symbolLabel(QStringLiteral("folder"),
                                      QString::number(m_node->folderCount) + QStringLiteral(" pastas"),
                                      OrvTheme::textSecondary(), block));
        counts->addStretch(1);
        v->addLayout(counts);
        row->addWidget(block);
    }

    // Strictly above: exactly 52,428,800 bytes still hides the block together with its divider.
    if (m_reclaimable > kReclaimShownAbove) {
        row->addWidget(verticalDivider(m_body));
        auto *block = new QWidget(m_body);
        block->setObjectName(QStringLiteral("reclaimBlock"));
        auto *v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(label(QStringLiteral("Dá para limpar"), 10, QFont::Normal, OrvTheme::textSecondary(), block));
        v->addWidget(label(DiskViewSupport::bytes(m_reclaimable), 16, QFont::Bold, OrvTheme::orange(), block));
        v->addWidget(label(QStringLiteral("aba Limpar · caches e vilões conhecidos"), 10, QFont::Normal,
                           OrvTheme::textSecondary(), block));
        row->addWidget(block);
    }
    // Takes up the spare width, so the blocks stay together at the left.
    row->addStretch(1);
}

QStringList VolumeSummaryView::visibleTexts() const
{
    QStringList texts;
    if (!m_body)
        return texts;
    // Searches the current body alone, so labels of an old body awaiting deletion are not counted.
    // Symbol labels hold a pixmap and have an empty text, which the test below filters out.
    for (const QLabel *l : m_body->findChildren<QLabel *>()) {
        if (!l->text().isEmpty())
            texts << l->text();
    }
    return texts;
}

double VolumeSummaryView::barFraction() const
{
    // -1 stands for "no bar", which is different from the 0 that a volume without capacity gives.
    if (!m_body)
        return -1;
    // CapacityBar declares no Q_OBJECT, so Qt's type test sees merely a QWidget here. The object
    // name is what finds the bar, and no other widget in the body may carry it.
    const auto *bar = m_body->findChild<CapacityBar *>(QStringLiteral("capacityBar"));
    return bar ? bar->fraction() : -1;
}

} // namespace orv

#include "moc_VolumeSummaryView.cpp"
