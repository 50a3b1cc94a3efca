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
    m_content = new QVBoxLayout(card);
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
