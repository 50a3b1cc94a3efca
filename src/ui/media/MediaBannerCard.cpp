/*
 * Provides the frame, texts and buttons shared by the media banners. A subclass adds its buttons
 * once, then for each new state picks the spinner or a symbol, sets the texts or the message and
 * calls finish, which shows or hides the card and tells the host to lay it out again. Widths are
 * bounded by sizeHint and the maximum width, while the height follows the contents. The rounded
 * shape and its shadow are painted here, on a translucent widget.
 */
#include "ui/media/MediaBannerCard.h"

#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
// Lines of a message shown before it scrolls.
constexpr int kMessageLines = 6;
} // namespace

// Plain text, read-only and selectable, as tall as its text at its width up to a few
// lines; the rest scrolls. Its height follows its width, so a resize asks the card's
// host for a new layout, as the wrapping labels do.
class MediaBannerCard::MessageView final : public QTextEdit {
public:
    explicit MessageView(QWidget *parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setLineWrapMode(QTextEdit::WidgetWidth);
        // Breaks inside a word when it has no other place, so a long path or address stays
        // readable with the horizontal scroll bar off.
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The width hint is ignored so that a long message cannot widen the card; the height is
        // fixed to the hint, which sizeHint computes from the text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Without the margin the document's height is that of its text lines, which is what
        // sizeHint compares with the line height.
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(u"QTextEdit { background: transparent; }"_s);
    }

    QSize sizeHint() const override
    {
        const int lineHeight = fontMetrics().lineSpacing();
        const int content = int(std::ceil(document()->size().height()));
        // Keeps the height between one and six lines: at a line spacing of 15, a content height of
        // 45 stays 45, 200 becomes 90 and the rest scrolls.
        return {QTextEdit::sizeHint().width(), std::clamp(content, lineHeight, kMessageLines * lineHeight) + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        // Only a new width can wrap the text differently. Asking for a layout on height changes
        // too would answer the very resize that the layout has just made.
        if (event->oldSize().width() != event->size().width())
            updateGeometry();
    }
};

MediaBannerCard::MediaBannerCard(const QString &name, int maxWidth, QWidget *parent)
    : QWidget(parent), m_maxWidth(maxWidth)
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(maxWidth);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 10, 14, 10);
    m_row->setSpacing(10);
    m_spinner = new MiniSpinner(this);
    m_row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_mark = new QLabel(this);
    m_row->addWidget(m_mark, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(name + u"Title"_s);
    // Plain text keeps file names or messages containing markup characters from being rendered as
    // rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    m_detail = new ElidedLabel(this);
    m_detail->setObjectName(name + u"Detail"_s);
    m_detail->setElideMode(Qt::ElideRight);
    OrvTheme::setTextColor(m_detail, OrvTheme::textSecondary());
    texts->addWidget(m_detail);
    m_message = new MessageView(this);
    m_message->setObjectName(name + u"Message"_s);
    QFont messageFont = m_message->font();
    messageFont.setPointSizeF(11);
    m_message->setFont(messageFont);
    OrvTheme::setTextColor(m_message, OrvTheme::textSecondary());
    // Hidden until setMessage receives a text, so cards that use only title and detail leave no
    // gap for it.
    m_message->hide();
    texts->addWidget(m_message);
    // The texts have the only stretch in the row, so they take the spare width and push the
    // buttons added later to the right edge.
    m_row->addLayout(texts, 1);
}

QPushButton *MediaBannerCard::addButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(objectName);
    QFont font = button->font();
    font.setPointSizeF(11);
    button->setFont(font);
    m_row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

// Added at the end of the row like the other buttons, so call it after addButton to keep the cross
// on the outside.
QToolButton *MediaBannerCard::addCloseButton(const QString &objectName)
{
    auto *close = new QToolButton(this);
    close->setObjectName(objectName);
    close->setAutoRaise(true);
    close->setIcon(symbolIcon(u"xmark"_s, OrvTheme::textSecondary()));
    close->setToolTip(u"Fechar"_s);
    close->setAccessibleName(close->toolTip());
    m_row->addWidget(close, 0, Qt::AlignVCenter);
    return close;
}

void MediaBannerCard::showSpinner()
{
    m_spinner->setVisible(true);
    m_mark->setVisible(false);
}

void MediaBannerCard::showSymbol(const QString &symbol, const QColor &tint)
{
    m_spinner->setVisible(false);
    // An empty symbol hides the mark as well as the spinner, leaving the texts at the start of the
    // row.
    m_mark->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty())
        m_mark->setPixmap(symbolPixmap(symbol, 16, tint, devicePixelRatioF()));
}

// Empty strings hide their label, so the remaining one is centred in the card without a blank
// line.
void MediaBannerCard::setTexts(const QString &title, const QString &detail, int detailLines, bool monospacedDetail)
{
    m_title->setVisible(!title.isEmpty());
    m_title->setText(title);
    QFont detailFont = monospacedDetail ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font();
    detailFont.setPointSizeF(11);
    m_detail->setFont(detailFont);
    m_detail->setMaximumLines(detailLines);
    m_detail->setFullText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

void MediaBannerCard::setMessage(const QString &message)
{
    // Setting the text again would drop the user's selection and scroll position, so an unchanged
    // message is left alone when a state is redrawn.
    if (m_message->toPlainText() != message)
        m_message->setPlainText(message);
    m_message->setVisible(!message.isEmpty());
    m_message->updateGeometry();
}

QTextEdit *MediaBannerCard::message() const
{
    return m_message;
}

// Comes last in an update, after the contents are set, because the host may measure the card as
// soon as layoutChanged arrives.
void MediaBannerCard::finish(bool visible)
{
    setVisible(visible);
    updateGeometry();
    update();
    Q_EMIT layoutChanged();
}

QSize MediaBannerCard::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    // Raises narrow hints to 320 and then applies the maximum, which wins: with a maximum of 560,
    // 250 gives 320 and 700 gives 560; with a maximum of 300 the result is 300.
    return {std::min(std::max(hint.width(), 320), m_maxWidth), hint.height()};
}

void MediaBannerCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow inside the widget: at a height of 60 the card spans 1
    // to 56 and the shadow, moved down by three, 4 to 59.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -4);
    // A soft shadow under the card: black at 16 %, three points down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 41));
    painter.drawRoundedRect(card.translated(0, 3), 10, 10);
    // Painted after the shadow, so the card covers all of it but the strip below.
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(OrvTheme::border(), 0.5));
    painter.drawRoundedRect(card, 10, 10);
}

} // namespace orv

#include "moc_MediaBannerCard.cpp"
