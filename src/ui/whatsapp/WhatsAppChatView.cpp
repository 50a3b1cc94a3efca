/*
 * Shows one chat's messages as painted bubbles and sends text from a composer below them. A
 * messagesChanged signal for the chat starts a short timer, whose timeout runs flushMessages();
 * that reads the store's list, lets Model::apply() turn it into row changes and scrolls when the
 * thread has changed. Delegate reads the messages straight from Model and uses bubbleRect() both
 * to size a row and to paint it. Return in the field and a click on the button both end in send(),
 * which guards itself with m_isSending and reports through refreshComposer().
 */
#include "ui/whatsapp/WhatsAppChatView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/whatsapp/WhatsAppViewLogic.h"
#include "ui/whatsapp/WhatsAppWidgets.h"
#include "whatsapp/WhatsAppStore.h"

#include <QAbstractListModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace Logic = WhatsAppViewLogic;

namespace {

constexpr int kMinimumBubbleGap = 60;
// The two paddings and the line gap are used both by bubbleRect(), which sizes a bubble, and by
// paint(), which fills it, so one change here moves both together.
constexpr int kBubblePadX = 10;
constexpr int kBubblePadY = 6;
constexpr int kBubbleLineGap = 2;
constexpr int kThreadInset = 14;

// A text field that grows from one to six lines and hands Return to its owner
// (Shift+Return makes a new line).
class ComposerField final : public QPlainTextEdit {
public:
    ComposerField(std::function<void()> submit, QWidget *parent) : QPlainTextEdit(parent), m_submit(std::move(submit))
    {
        // Tab moves the focus to the next widget instead of putting a tab character in the
        // message.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(this, &QPlainTextEdit::textChanged, this, &ComposerField::fit);
        // No text change has happened yet, so the field takes its one-line height here.
        fit();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The keypad's Enter counts as Return. The event is not passed on, so no line break enters
        // the draft. An empty draft is submitted too: the owner decides whether there is something
        // to send.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & Qt::ShiftModifier)) {
            m_submit();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    // A new width wraps the text differently, so the height is worked out again once the base
    // class has handled the resize.
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    // Counts lines as they are wrapped on screen, not paragraphs: a paragraph wrapped over three
    // lines counts three. A block that has no laid-out lines yet counts as one.
    void fit()
    {
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        // Past six lines the field scrolls.
        setVerticalScrollBarPolicy(lines > 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        lines = std::clamp(lines, 1, 6);
        const QMargins frame = contentsMargins();
        // For three lines with a line spacing of 15, a document margin of 4, contents margins of 4
        // above and below and a frame width of 1, this gives 45 + 8 + 8 + 2 + 2 = 65.
        const int height = fontMetrics().lineSpacing() * lines + int(document()->documentMargin() * 2) + frame.top()
            + frame.bottom() + 2 * frameWidth() + 2;
        // Setting the height causes another resizeEvent(), which calls fit() again; leaving an
        // unchanged height alone ends that round.
        if (height != this->height())
            setFixedHeight(height);
    }

    std::function<void()> m_submit;
};

} // namespace

// The chat's messages, oldest first, updated by row insertions and removals.
class WhatsAppChatView::Model final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_messages.size()); }
    // Gives the content as plain text for what Qt itself asks of the model, such as keyboard
    // search. The bubbles are painted from message() instead.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_messages.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_messages.at(index.row()).content;
        return {};
    }
    // The row must be within the list; there is no check here.
    const WAMessage &message(int row) const { return m_messages.at(row); }
    const QList<WAMessage> &messages() const { return m_messages; }

    // The usual change drops the oldest messages and adds new ones at the end: rows in
    // between stay, so the view lays out only what changed. Anything else resets.
    void apply(const QList<WAMessage> &next)
    {
        // The number of old rows ahead of the new list's first message. With rows a b c d and a
        // new list b c d e, dropped is 1 and kept is 3: row 0 is removed and e is inserted as row
        // 3. An empty new list gives -1 and so a reset.
        qsizetype dropped = next.isEmpty() ? -1 : indexOfId(next.first().id);
        bool incremental = dropped >= 0;
        const qsizetype kept = incremental ? m_messages.size() - dropped : 0;
        // The new list must hold at least the rows to be kept, or the loop below would read past
        // its end. Rows a b c against a new list a b give kept 3 but size 2, so the model resets.
        if (incremental && kept > next.size())
            incremental = false;
        // The remaining ids must agree in the same order. The flag is also the loop condition, so
        // the first mismatch stops the search and leads to the reset.
        for (qsizetype i = 0; incremental && i < kept; ++i)
            incremental = m_messages.at(dropped + i).id == next.at(i).id;
        if (!incremental) {
            beginResetModel();
            m_messages = next;
            endResetModel();
            return;
        }
        // The removal comes first: after it, row i of the model and entry i of the new list are
        // the same message, which the steps below rely on.
        if (dropped > 0) {
            beginRemoveRows({}, 0, int(dropped - 1));
            m_messages.remove(0, dropped);
            endRemoveRows();
        }
        for (qsizetype i = 0; i < kept; ++i)
            m_messages[i] = next.at(i); // same ids; the content may have been updated
        if (next.size() > kept) {
            // Qt wants the first and last new row, both inclusive, before the data changes. With 3
            // kept out of 5 these are rows 3 and 4.
            beginInsertRows({}, int(kept), int(next.size() - 1));
            m_messages.append(next.mid(kept));
            endInsertRows();
        }
    }

private:
    // An empty model answers 0 rather than -1, so a first fill counts as nothing dropped and
    // nothing kept, and goes in as an insertion instead of a reset.
    qsizetype indexOfId(const QString &id) const
    {
        for (qsizetype i = 0; i < m_messages.size(); ++i) {
            if (m_messages.at(i).id == id)
                return i;
        }
        return m_messages.isEmpty() ? 0 : -1;
    }

    QList<WAMessage> m_messages;
};

// Paints each message as a bubble: own ones at the right on green, the others at the
// left on grey; sender, media label, text and time, top to bottom. Row heights are
// measured once per message and width.
class WhatsAppChatView::Delegate final : public QStyledItemDelegate {
public:
    Delegate(const Model &model, QListView *view) : QStyledItemDelegate(view), m_model(model), m_view(view) {}

    // What one bubble shows, in the order it is stacked. An empty sender, media or text is a line
    // the bubble leaves out; the time line is measured and drawn in every case.
    struct Lines {
        QString sender;
        QString media;
        QString mediaIcon;
        QString text;
        QString time;
    };
    // Both bubbleRect() and paint() take their lines from here, so a line that is measured is also
    // a line that is drawn.
    static Lines linesOf(const WAMessage &m)
    {
        Lines lines;
        if (Logic::showsSenderName(m))
            lines.sender = m.senderName;
        if (m.mediaType) {
            lines.media = Logic::mediaLabel(*m.mediaType);
            lines.mediaIcon = Logic::mediaIcon(m.mediaType);
        }
        lines.text = m.content;
        lines.time = Logic::timeOfDay(m.timestamp, false);
        return lines;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The viewport's width, not the option's: the list asks with empty rectangles
        // while it lays out, and each change of width would measure every row again.
        const int width = std::max(100, m_view->viewport()->width());
        // All heights depend on the wrapping width, so a new width discards them together. The
        // initial -1 cannot equal a width, which is at least 100.
        if (width != m_cachedWidth) {
            m_heights.clear();
            m_cachedWidth = width;
        }
        const WAMessage &m = m_model.message(index.row());
        const auto it = m_heights.constFind(m.id);
        if (it != m_heights.cend())
            return {width, *it};
        // Rows are 6 apart: the gap is part of each row, under its bubble.
        const int height = bubbleRect(m_view->font(), m, QRect(0, 0, width, 0)).height() + 6;
        m_heights.insert(m.id, height);
        return {width, height};
    }

    // Places the bubble with the same bubbleRect() that sized the row, then fills it from top to
    // bottom. The fonts, flags and indents given to drawLine() have to match those given to
    // measure() there, or the text no longer fits its bubble.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const WAMessage &m = m_model.message(index.row());
        const bool own = m.isFromMe != 0;
        const Lines lines = linesOf(m);
        const QRect bubble = bubbleRect(m_view->font(), m, option.rect);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(own ? withAlpha(OrvTheme::green(), 0.18) : withAlpha(QColor(0x8e, 0x8e, 0x93), 0.12));
        painter->drawRoundedRect(bubble, 10, 10);
        if (option.state & QStyle::State_Selected) {
            // The half-pixel inset keeps the one-pixel outline within the filled shape.
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(withAlpha(OrvTheme::accent(), 0.6), 1));
            painter->drawRoundedRect(QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
        const QRect inner = bubble.adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY);
        int y = inner.top();
        // Draws at the running position y and moves it down by the line's height and the gap, so
        // the order of the calls is the order on screen. The very tall measuring rectangle keeps
        // the height from limiting wrapped text.
        const auto drawLine = [&](const QString &text, const QFont &font, const QColor &color, int flags, int indent = 0) {
            const QFontMetrics metrics(font);
            const QRect bounds = metrics.boundingRect(QRect(0, 0, inner.width() - indent, 1 << 20), flags, text);
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QRect(inner.left() + indent, y, inner.width() - indent, bounds.height()), flags, text);
            y += bounds.height() + kBubbleLineGap;
        };
        const QFont base = m_view->font();
        if (!lines.sender.isEmpty())
            drawLine(lines.sender, scaledFont(base, 10, QFont::DemiBold), OrvTheme::textSecondary(), Qt::AlignLeft);
        if (!lines.media.isEmpty()) {
            const QPixmap icon = symbolPixmap(lines.mediaIcon, 11, OrvTheme::textSecondary(),
                                              painter->device()->devicePixelRatioF());
            const int lineHeight = QFontMetrics(scaledFont(base, 11)).height();
            painter->drawPixmap(inner.left(), y + (lineHeight - 11) / 2, icon);
            drawLine(lines.media, scaledFont(base, 11), OrvTheme::textSecondary(), Qt::AlignLeft, 15);
        }
        if (!lines.text.isEmpty())
            drawLine(lines.text, scaledFont(base, 12), OrvTheme::textPrimary(), Qt::AlignLeft | Qt::TextWordWrap);
        drawLine(lines.time, scaledFont(base, 9), OrvTheme::textSecondary(), Qt::AlignLeft);
        painter->restore();
    }

    // The bubble inside its row: as wide as its longest line up to the row less the
    // 60-point gap on the far side, hugging the right edge when it is the owner's.
    static QRect bubbleRect(const QFont &base, const WAMessage &m, const QRect &row)
    {
        const Lines lines = linesOf(m);
        // The widest a line may be. A row 500 wide leaves 500 - 28 - 60 - 20 = 392; a row 100 wide
        // would leave -8, so the floor of 40 applies.
        const int maxInner = std::max(40, row.width() - 2 * kThreadInset - kMinimumBubbleGap - 2 * kBubblePadX);
        int innerWidth = 0;
        int height = 0;
        int count = 0;
        // Widens the bubble to the widest line so far and adds up the heights. A word too long to
        // wrap can measure wider than the limit, so the width is capped.
        const auto measure = [&](const QString &text, const QFont &font, int flags, int indent = 0) {
            const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, maxInner - indent, 1 << 20), flags, text);
            innerWidth = std::max(innerWidth, std::min(maxInner, bounds.width() + indent));
            height += bounds.height();
            ++count;
        };
        if (!lines.sender.isEmpty())
            measure(lines.sender, scaledFont(base, 10, QFont::DemiBold), Qt::AlignLeft);
        if (!lines.media.isEmpty())
            measure(lines.media, scaledFont(base, 11), Qt::AlignLeft, 15);
        if (!lines.text.isEmpty())
            measure(lines.text, scaledFont(base, 12), Qt::AlignLeft | Qt::TextWordWrap);
        measure(lines.time, scaledFont(base, 9), Qt::AlignLeft);
        // The time line makes count at least 1, so the gaps cannot turn negative. Lines of 14, 16
        // and 12 give 42 + 4 + 12 = 58, and sizeHint() makes that a row of 64.
        height += (count - 1) * kBubbleLineGap + 2 * kBubblePadY;
        // The extra pixel is slack for the text: paint() gets an inner width one larger than the
        // widest measured line, 201 for 200.
        const int width = innerWidth + 2 * kBubblePadX + 1;
        // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 499, an own
        // bubble 221 wide starts at 265 and ends at 485, with 14 pixels free beside it.
        const int left = m.isFromMe != 0 ? row.right() - kThreadInset - width + 1 : row.left() + kThreadInset;
        return QRect(left, row.top(), width, height);
    }

private:
    const Model &m_model;
    QListView *m_view;
    // Mutable because sizeHint() is const. The keys are message ids rather than rows, so the
    // heights stay valid when older rows are removed and the others move up.
    mutable QHash<QString, int> m_heights;
    mutable int m_cachedWidth = -1;
};

// Builds the column from top to bottom, connects the store's signals, then fills the widgets. The
// store is held by reference and has to outlive the view. An empty askAgent is allowed: the
// summary button then does nothing.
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

    m_model = new Model(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"chatMessages"_s);
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate set on it; being the list's child is what
    // frees this one. It keeps a reference to the model, so the model is created first.
    m_list->setItemDelegate(new Delegate(*m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling by item would jump over whole bubbles. In pixels, the scroll bar's value can also
    // be animated smoothly by flushMessages().
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lays the rows out again when the list is resized, which makes the delegate measure them for
    // the new width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid())
            return;
        // copySelectedBubble() reads the current index, so the bubble under the pointer has to
        // become current before the menu opens.
        m_list->setCurrentIndex(index);
        auto *menu = new QMenu(this);
        // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(u"Copiar"_s, this, &WhatsAppChatView::copySelectedBubble);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    // The shortcut works while the list itself has the focus, which leaves Ctrl+C in the composer
    // to the draft's own selection.
    auto *copy = new QShortcut(QKeySequence::Copy, m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &WhatsAppChatView::copySelectedBubble);
    // The thread's 12 points above and below, around the list rather than inside it.
    auto *threadBox = new QVBoxLayout;
    threadBox->setContentsMargins(0, 12, 0, 12);
    threadBox->addWidget(m_list);
    // The stretch gives the thread all spare height, so it is the thread that shrinks when the
    // composer grows.
    column->addLayout(threadBox, 1);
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
    // Capturing this is sound because the field is a descendant of the view and is destroyed with
    // it.
    m_input = new ComposerField([this] { send(); }, composer);
    m_input->setObjectName(u"chatDraft"_s);
    m_input->setPlaceholderText(u"Mensagem"_s);
    m_input->setFont(scaledFont(font(), 12));
    // HexArgb keeps the border colour's alpha, which a plain name() would drop.
    m_input->setStyleSheet(u"QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 8px; }"_s
                               .arg(OrvTheme::surface().name(), OrvTheme::border().name(QColor::HexArgb)));
    m_input->setContentsMargins(6, 4, 6, 4);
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

    // Single shot: the first change starts the wait, further ones within the 16 ms join it, and
    // one flush shows them together.
    m_frame.setSingleShot(true);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &WhatsAppChatView::flushMessages);
    // The store reports changes for all chats. The ids are compared when the signal arrives, so
    // after setChatId() this follows the new chat without connecting again.
    connect(&m_store, &WhatsAppStore::messagesChanged, this, [this](const QString &sessionId, const QString &chatId) {
        if (sessionId == m_sessionId && chatId == m_chatId)
            scheduleMessages();
    });
    // The signal names just the account, not the chat, so the header is looked up again on each
    // change to its chats.
    connect(&m_store, &WhatsAppStore::chatsChanged, this, [this](const QString &sessionId) {
        if (sessionId == m_sessionId)
            refreshHeader();
    });

    refreshHeader();
    // No text change has fired yet, so this first call is what gives the button its icon and
    // disabled state and hides the empty error line.
    refreshComposer();
    // Messages the store already holds appear before the load is requested. This call also uses up
    // the first display, so the next change scrolls to the newest message.
    flushMessages();
    m_store.loadMessages(m_sessionId, m_chatId);
}

WhatsAppChatView::~WhatsAppChatView() = default;

// Choosing the chat already shown does nothing, not even a reload. Otherwise the id has to change
// first, since the header, the flush and the load below all read it. Flushing directly also
// cancels a flush still waiting from the previous chat.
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
    // Replacing the text fires textChanged, so the field's height and the send button follow
    // without further calls.
    m_input->setPlainText(text);
}

// The lookup may find no chat, so the id is passed along as well.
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
    // While a send runs the button is disabled, but its colour depends on the draft alone. The
    // error line is hidden without an error, so it takes no room above the field.
    m_sendButton->setEnabled(canSend && !m_isSending);
    m_sendButton->setIcon(
        symbolIcon(u"arrow.up.circle.fill"_s, canSend ? OrvTheme::green() : OrvTheme::textSecondary()));
    m_error->setText(m_sendError.value_or(QString()));
    m_error->setVisible(m_sendError.has_value());
}

void WhatsAppChatView::askAgentSummarize()
{
    const std::optional<WAChat> chat = Logic::findChat(m_store.chats(m_sessionId), m_chatId);
    // A chat that is not in the store's list is named by its id in the request.
    if (m_askAgent)
        m_askAgent(Logic::summaryRequest(chat ? chat->displayName() : m_chatId));
}

void WhatsAppChatView::send()
{
    // The check is needed besides the disabled button, because Return calls send() directly. A
    // second Return during a send is ignored.
    if (!Logic::canSend(draft()) || m_isSending)
        return;
    // Set before sendText(), so an outcome delivered during that very call would still leave the
    // flag cleared.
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
        // Success empties the field; a failure keeps the draft so that it can be sent again. The
        // refresh after this is needed for the failure, where no text change triggers one.
        if (sent)
            self->m_input->clear();
        else
            self->m_sendError = sent.error().description();
        self->refreshComposer();
    });
}

void WhatsAppChatView::scheduleMessages()
{
    // A running timer is left alone. Restarting it on each change would let a steady stream of
    // messages put off the flush again and again.
    if (!m_frame.isActive())
        m_frame.start();
}

QStringList WhatsAppChatView::shownMessageIds() const
{
    QStringList ids;
    for (const WAMessage &message : m_model->messages())
        ids << message.id;
    return ids;
}

void WhatsAppChatView::copySelectedBubble()
{
    const QModelIndex index = m_list->currentIndex();
    // Copies the content alone, without sender, media label or time. With no current bubble the
    // clipboard keeps what it had.
    if (index.isValid())
        QGuiApplication::clipboard()->setText(m_model->message(index.row()).content);
}

void WhatsAppChatView::flushMessages()
{
    // A direct call does the work of a flush that is still waiting, so the timer is stopped.
    m_frame.stop();
    const QList<WAMessage> messages = m_store.messagesFor(m_sessionId, m_chatId);
    // Count and last id are taken before apply() changes the model; the id is a copy, so it
    // remains valid afterwards.
    const qsizetype oldCount = m_model->rowCount({});
    const QString oldLast = oldCount ? m_model->messages().last().id : QString();
    m_model->apply(messages);

    // Follow the newest message when the count changes; a thread kept at the store's cap
    // keeps its count, so a new newest message counts as well. Not on the first display.
    const qsizetype count = m_model->rowCount({});
    // With 200 messages before and after, one dropped and one added, the counts agree but the last
    // ids differ, so this is true. The count is tested first because last() needs a non-empty
    // list.
    const bool changed = count != oldCount || (count > 0 && m_model->messages().last().id != oldLast);
    if (!m_firstDisplay && changed && count > 0) {
        QPointer<QScrollBar> bar = m_list->verticalScrollBar();
        // The list may lay out new rows later than the insertion, so the scroll waits for the
        // event loop; maximum() then takes them into account. The timer is dropped if the view is
        // gone by then, and the guarded pointer covers the bar.
        QTimer::singleShot(0, this, [bar] {
            if (!bar)
                return;
            // Without a start value the animation begins at the bar's current position. It belongs
            // to the bar and deletes itself when it ends.
            auto *scroll = new QPropertyAnimation(bar.data(), "value", bar.data());
            scroll->setDuration(150);
            scroll->setEasingCurve(QEasingCurve::OutCubic);
            scroll->setEndValue(bar->maximum());
            scroll->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    m_firstDisplay = false;
}

} // namespace orv

#include "moc_WhatsAppChatView.cpp"
