#include "ui/whatsapp/WhatsAppChatView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/whatsapp/WhatsAppViewLogic.h"
#include "ui/whatsapp/WhatsAppWidgets.h"
#include "whatsapp/WhatsAppStore.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace Logic = WhatsAppViewLogic;

namespace {

constexpr int kMinimumBubbleGap = 60;

class BubbleFrame final : public QWidget {
public:
    BubbleFrame(bool own, QWidget *parent) : QWidget(parent), m_own(own) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_own ? withAlpha(OrvTheme::green(), 0.18) : withAlpha(QColor(0x8e, 0x8e, 0x93), 0.12));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    bool m_own;
};

// A text field that grows from one to six lines and hands Return to its owner
// (Shift+Return makes a new line).
class ComposerField final : public QPlainTextEdit {
public:
    ComposerField(std::function<void()> submit, QWidget *parent) : QPlainTextEdit(parent), m_submit(std::move(submit))
    {
        setTabChangesFocus(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(this, &QPlainTextEdit::textChanged, this, &ComposerField::fit);
        fit();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & Qt::ShiftModifier)) {
            m_submit();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        lines = std::clamp(lines, 1, 6);
        const int height = fontMetrics().lineSpacing() * lines + int(document()->documentMargin() * 2) + 2;
        if (height != this->height())
            setFixedHeight(height);
    }

    std::function<void()> m_submit;
};

} // namespace

WhatsAppChatView::WhatsAppChatView(WhatsAppStore &store, const QString &sessionId, const QString &chatId,
                                   std::function<void(const QString &)> askAgent, QWidget *parent)
    : QWidget(parent), m_store(store), m_sessionId(sessionId), m_chatId(chatId), m_askAgent(std::move(askAgent))
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, OrvTheme::bg());
    setPalette(p);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const auto surfaceFill = [](QWidget *w) {
        w->setAutoFillBackground(true);
        QPalette wp = w->palette();
        wp.setColor(QPalette::Window, OrvTheme::surface());
        w->setPalette(wp);
    };

    auto *header = new QWidget(this);
    surfaceFill(header);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 8, 14, 8);
    headerRow->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = WhatsAppWidgets::text(QString(), 13, header, 600);
    m_title->setObjectName(u"chatTitle"_s);
    m_subtitle = WhatsAppWidgets::text(QString(), 11, header, 400, true);
    m_subtitle->setObjectName(u"chatSubtitle"_s);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    auto *summarize = WhatsAppWidgets::button(u"Resumir com IA"_s, WhatsAppWidgets::ButtonStyle::standard, header);
    summarize->setObjectName(u"chatSummarize"_s);
    summarize->setIcon(symbolIcon(u"sparkles"_s));
    summarize->setFont(scaledFont(font(), 11, QFont::Medium));
    summarize->setToolTip(u"Pede ao agente para resumir as últimas mensagens deste chat."_s);
    connect(summarize, &QPushButton::clicked, this, &WhatsAppChatView::askAgentSummarize);
    headerRow->addWidget(summarize);
    column->addWidget(header);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"chatMessages"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *canvas = new QWidget(m_scroll);
    canvas->setAutoFillBackground(false);
    m_bubbles = new QVBoxLayout(canvas);
    m_bubbles->setContentsMargins(14, 12, 14, 12);
    m_bubbles->setSpacing(6);
    m_bubbles->addStretch(1); // stays last: the rows go in before it
    m_scroll->setWidget(canvas);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    auto *composer = new QWidget(this);
    surfaceFill(composer);
    auto *composerColumn = new QVBoxLayout(composer);
    composerColumn->setContentsMargins(14, 10, 14, 10);
    composerColumn->setSpacing(4);
    m_error = WhatsAppWidgets::text(QString(), 10, composer);
    m_error->setObjectName(u"chatSendError"_s);
    m_error->setWordWrap(true);
    OrvTheme::setTextColor(m_error, OrvTheme::red());
    composerColumn->addWidget(m_error);
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    m_input = new ComposerField([this] { send(); }, composer);
    m_input->setObjectName(u"chatDraft"_s);
    m_input->setPlaceholderText(u"Mensagem"_s);
    m_input->setFont(scaledFont(font(), 12));
    m_input->setStyleSheet(u"QPlainTextEdit { background: %1; border: 0.5px solid %2; border-radius: 8px; padding: 4px 6px; }"_s
                               .arg(OrvTheme::surface().name(), OrvTheme::border().name(QColor::HexArgb)));
    connect(m_input, &QPlainTextEdit::textChanged, this, &WhatsAppChatView::refreshComposer);
    inputRow->addWidget(m_input, 1);
    m_sendButton = new QPushButton(composer);
    m_sendButton->setObjectName(u"chatSend"_s);
    m_sendButton->setFlat(true);
    m_sendButton->setIconSize(QSize(22, 22));
    m_sendButton->setFixedSize(26, 26);
    m_sendButton->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    connect(m_sendButton, &QPushButton::clicked, this, &WhatsAppChatView::send);
    inputRow->addWidget(m_sendButton, 0, Qt::AlignBottom);
    composerColumn->addLayout(inputRow);
    column->addWidget(composer);

    m_frame.setSingleShot(true);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &WhatsAppChatView::flushMessages);
    connect(&m_store, &WhatsAppStore::messagesChanged, this, [this](const QString &sessionId, const QString &chatId) {
        if (sessionId == m_sessionId && chatId == m_chatId)
            scheduleMessages();
    });
    connect(&m_store, &WhatsAppStore::chatsChanged, this, [this](const QString &sessionId) {
        if (sessionId == m_sessionId)
            refreshHeader();
    });

    refreshHeader();
    refreshComposer();
    flushMessages();
    m_store.loadMessages(m_sessionId, m_chatId);
}

WhatsAppChatView::~WhatsAppChatView() = default;

void WhatsAppChatView::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    // A new chat shows its own messages at once, and (as on a first display) does not
    // jump to the newest until they change.
    m_firstDisplay = true;
    refreshHeader();
    flushMessages();
    m_store.loadMessages(m_sessionId, m_chatId);
}

QString WhatsAppChatView::draft() const
{
    return m_input->toPlainText();
}

void WhatsAppChatView::setDraft(const QString &text)
{
    m_input->setPlainText(text);
}

void WhatsAppChatView::refreshHeader()
{
    const Logic::ChatHeader header =
        Logic::chatHeader(Logic::findChat(m_store.chats(m_sessionId), m_chatId), m_chatId);
    m_title->setText(header.title);
    m_subtitle->setText(header.subtitle);
}

void WhatsAppChatView::refreshComposer()
{
    const bool canSend = Logic::canSend(draft());
    m_sendButton->setEnabled(canSend && !m_isSending);
    m_sendButton->setIcon(
        symbolIcon(u"arrow.up.circle.fill"_s, canSend ? OrvTheme::green() : OrvTheme::textSecondary()));
    m_error->setText(m_sendError.value_or(QString()));
    m_error->setVisible(m_sendError.has_value());
}

void WhatsAppChatView::askAgentSummarize()
{
    const std::optional<WAChat> chat = Logic::findChat(m_store.chats(m_sessionId), m_chatId);
    if (m_askAgent)
        m_askAgent(Logic::summaryRequest(chat ? chat->displayName() : m_chatId));
}

void WhatsAppChatView::send()
{
    if (!Logic::canSend(draft()) || m_isSending)
        return;
    m_isSending = true;
    m_sendError.reset();
    refreshComposer();
    // The send finishes for the chat it started in, even when the view shows another
    // chat by then; a view that is gone takes no outcome.
    QPointer<WhatsAppChatView> self(this);
    m_store.sendText(m_sessionId, m_chatId, draft(), [self](BridgeResult<void> sent) {
        if (!self)
            return;
        self->m_isSending = false;
        if (sent)
            self->m_input->clear();
        else
            self->m_sendError = sent.error().description();
        self->refreshComposer();
    });
}

void WhatsAppChatView::scheduleMessages()
{
    if (!m_frame.isActive())
        m_frame.start();
}

QWidget *WhatsAppChatView::makeBubbleRow(const WAMessage &message)
{
    const bool own = message.isFromMe != 0;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto *bubble = new BubbleFrame(own, row);
    bubble->setObjectName(u"bubble"_s);
    auto *content = new QVBoxLayout(bubble);
    content->setContentsMargins(10, 6, 10, 6);
    content->setSpacing(2);
    if (Logic::showsSenderName(message)) {
        QLabel *sender = WhatsAppWidgets::text(message.senderName, 10, bubble, 600, true);
        sender->setObjectName(u"bubbleSender"_s);
        content->addWidget(sender);
    }
    if (message.mediaType) {
        auto *media = new QHBoxLayout;
        media->setSpacing(4);
        QLabel *icon = WhatsAppWidgets::symbol(Logic::mediaIcon(message.mediaType), 11, OrvTheme::textSecondary(), bubble);
        media->addWidget(icon);
        QLabel *label = WhatsAppWidgets::text(Logic::mediaLabel(*message.mediaType), 11, bubble, 400, true);
        label->setObjectName(u"bubbleMedia"_s);
        media->addWidget(label);
        media->addStretch(1);
        content->addLayout(media);
    }
    if (!message.content.isEmpty()) {
        QLabel *text = WhatsAppWidgets::text(message.content, 12, bubble);
        text->setObjectName(u"bubbleText"_s);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        content->addWidget(text);
    }
    QLabel *time = WhatsAppWidgets::text(Logic::timeOfDay(message.timestamp, false), 9, bubble, 400, true);
    time->setObjectName(u"bubbleTime"_s);
    content->addWidget(time);
    if (own)
        line->addSpacing(kMinimumBubbleGap);
    if (own)
        line->addStretch(1);
    line->addWidget(bubble, 0);
    if (!own)
        line->addStretch(1);
    if (!own)
        line->addSpacing(kMinimumBubbleGap);
    return row;
}

void WhatsAppChatView::flushMessages()
{
    m_frame.stop();
    const QList<WAMessage> messages = m_store.messagesFor(m_sessionId, m_chatId);
    QStringList ids;
    ids.reserve(messages.size());
    for (const WAMessage &message : messages)
        ids << message.id;
    if (ids == m_shownIds)
        return;
    const qsizetype oldCount = m_shownIds.size();
    const QString oldLast = m_shownIds.isEmpty() ? QString() : m_shownIds.last();

    // The usual change drops the oldest bubbles and adds new ones at the end: keep the
    // rows in between rather than rebuilding a couple of hundred labels per message.
    qsizetype dropped = 0;
    if (!ids.isEmpty())
        dropped = m_shownIds.indexOf(ids.first());
    bool incremental = dropped >= 0 && !m_shownIds.isEmpty();
    if (incremental) {
        const qsizetype kept = m_shownIds.size() - dropped;
        incremental = kept <= ids.size();
        for (qsizetype i = 0; incremental && i < kept; ++i)
            incremental = m_shownIds.at(dropped + i) == ids.at(i);
    }
    setUpdatesEnabled(false);
    if (!incremental) {
        for (QWidget *row : std::as_const(m_rows))
            delete row;
        m_rows.clear();
        m_shownIds.clear();
        dropped = 0;
    }
    for (qsizetype i = 0; i < dropped; ++i)
        delete m_rows.take(m_shownIds.at(i));
    m_shownIds.remove(0, dropped);
    for (qsizetype i = m_shownIds.size(); i < messages.size(); ++i) {
        QWidget *row = makeBubbleRow(messages.at(i));
        m_bubbles->insertWidget(m_bubbles->count() - 1, row);
        m_rows.insert(messages.at(i).id, row);
        m_shownIds << messages.at(i).id;
    }
    setUpdatesEnabled(true);

    // Follow the newest message when the count changes; a thread kept at the store's cap
    // keeps its count, so a new newest message counts as well. Not on the first display.
    const bool changed = m_shownIds.size() != oldCount || (!m_shownIds.isEmpty() && m_shownIds.last() != oldLast);
    if (!m_firstDisplay && changed && !m_shownIds.isEmpty()) {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        QPointer<QScrollBar> guard(bar);
        QTimer::singleShot(0, this, [guard] {
            if (!guard)
                return;
            auto *scroll = new QPropertyAnimation(guard.data(), "value", guard.data());
            scroll->setDuration(150);
            scroll->setEasingCurve(QEasingCurve::OutCubic);
            scroll->setEndValue(guard->maximum());
            scroll->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    m_firstDisplay = false;
}

} // namespace orv
