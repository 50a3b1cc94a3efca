#include "ui/settings/SettingsSection.h"

#include "ui/base/ScaledFont.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVarLengthArray>

namespace orv {

namespace {

// The rounded card behind a section's rows.
class SectionCard : public QWidget {
public:
    explicit SectionCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.setPen(QPen(OrvTheme::border(), 0.5));
        painter.drawPath(path);
    }
};

// A wrapped label (directly, inside a row or inside a widget of the row) holds no width of
// its own: given only its size hint it wraps narrower than the card and is cut off below.
bool holdsWrappedLabel(QLayoutItem *item)
{
    if (auto *label = qobject_cast<QLabel *>(item->widget()))
        return label->wordWrap();
    QLayout *inner = item->layout() ? item->layout() : item->widget() ? item->widget()->layout() : nullptr;
    if (inner) {
        for (int i = 0; i < inner->count(); ++i) {
            if (holdsWrappedLabel(inner->itemAt(i)))
                return true;
        }
    }
    return false;
}

// The card's rows. Where a row grows (a field), every row that can takes the card's
// width; where none does, the column keeps the width of its widest row, at the left. A
// card with wrapped text is the exception: the text takes the card's width and every
// other row keeps its own width at the left. Decided again whenever the layout is
// invalidated, which also happens on each activation, so rows added or changed later are
// placed the same way.
class SettingsSectionRows final : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    void invalidate() override
    {
        QVBoxLayout::invalidate();
        struct Row {
            bool grows = false;
            bool bounded = false;
            bool wrapped = false;
        };
        QVarLengthArray<Row, 16> rows(count());
        bool anyGrows = false;
        bool anyWrapped = false;
        for (int i = 0; i < count(); ++i) {
            QLayoutItem *item = itemAt(i);
            Row &row = rows[i];
            // A widget's own policy and maximum: its item would answer from a cache made
            // under the alignment it had before.
            if (const QWidget *widget = item->widget()) {
                row.grows = widget->sizePolicy().expandingDirections() & Qt::Horizontal;
                row.bounded = widget->maximumWidth() < QWIDGETSIZE_MAX;
            } else {
                item->setAlignment({}); // an aligned row never reports that it would grow
                row.grows = item->expandingDirections() & Qt::Horizontal;
                row.bounded = item->maximumSize().width() < QLAYOUTSIZE_MAX;
            }
            row.wrapped = holdsWrappedLabel(item);
            anyGrows = anyGrows || (row.grows && !row.bounded);
            anyWrapped = anyWrapped || row.wrapped;
        }
        const bool ownWidths = anyWrapped && !anyGrows;
        setAlignment(anyGrows || anyWrapped ? Qt::AlignTop : Qt::AlignTop | Qt::AlignLeft);
        for (int i = 0; i < count(); ++i) {
            // A row that cannot grow (a field of a fixed width) stays aligned in a card
            // as wide as the card: left unaligned, its maximum would narrow the column.
            const bool spans = ownWidths ? rows[i].wrapped && !rows[i].bounded : !(anyGrows && rows[i].bounded);
            itemAt(i)->setAlignment(spans ? Qt::Alignment() : Qt::AlignLeft);
        }
    }
};

} // namespace

SettingsSection::SettingsSection(const QString &title, const QString &icon, const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    const QFont iconFont = scaledFont(font(), 12, QFont::DemiBold);
    const int iconSize = QFontMetrics(iconFont).height();
    auto *symbol = new QLabel(this);
    symbol->setPixmap(symbolPixmap(icon, iconSize, OrvTheme::textSecondary(), devicePixelRatioF()));
    header->addWidget(symbol);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setFont(scaledFont(font(), 13, QFont::DemiBold));
    OrvTheme::setTextColor(m_title, OrvTheme::textPrimary());
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);

    auto *card = new SectionCard(this);
    m_content = new SettingsSectionRows(card);
    m_content->setContentsMargins(14, 14, 14, 14);
    m_content->setSpacing(12);
    m_content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(card);

    if (!caption.isEmpty()) {
        m_caption = new QLabel(this);
        m_caption->setTextFormat(Qt::PlainText);
        m_caption->setText(caption);
        m_caption->setWordWrap(true);
        m_caption->setFont(scaledFont(font(), 11));
        m_caption->setContentsMargins(4, 0, 4, 0);
        OrvTheme::setTextColor(m_caption, OrvTheme::textSecondary());
        column->addWidget(m_caption);
    }
}

QString SettingsSection::title() const
{
    return m_title->text();
}

SettingsScroll::SettingsScroll(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, OrvTheme::bg());
    page->setPalette(p);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(16);
    m_column->setAlignment(Qt::AlignTop);
    setWidget(page);
}

HotKeyBadge::HotKeyBadge(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF());
    setFont(scaledFont(mono, 12, QFont::Medium));
    setContentsMargins(10, 4, 10, 4);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HotKeyBadge::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
        painter.fillPath(path, withAlpha(OrvTheme::textSecondary(), 0.15));
        painter.setPen(QPen(OrvTheme::border(), 0.5));
        painter.drawPath(path);
    }
    QLabel::paintEvent(event);
}

} // namespace orv

#include "moc_SettingsSection.cpp"
