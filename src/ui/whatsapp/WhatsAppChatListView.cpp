/*
 * Shows one account's chats as a searchable list and opens the chat that is clicked. The widget
 * keeps no chats of its own making: a change in the store or in the search field leads to
 * refresh(), which filters the store's list into the model and picks which of three stacked pages
 * is seen, the rows, a load error or a syncing note. The delegate reads the chat records straight
 * from the model and keeps laid-out texts and avatars between paints. A change of the active chat
 * takes a shorter path that only repaints. Everything relies on the store outliving the widget,
 * which holds it by reference.
 */
#include "ui/whatsapp/WhatsAppChatListView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/whatsapp/WhatsAppViewLogic.h"
#include "ui/whatsapp/WhatsAppWidgets.h"
#include "whatsapp/WhatsAppStore.h"

#include <QAbstractListModel>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStaticText>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace orv {

namespace Logic = WhatsAppViewLogic;

namespace {
constexpr int kChatRowHeight = 50;
// Used by paint() to place the avatar and by rowTexts() to work out how much width is left for
// text.
constexpr int kChatAvatar = 32;
} // namespace

class WhatsAppChatListView::Model final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // A flat list: rows have no children, so a valid parent has none.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_chats.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_chats.size())
            return {};
        // The delegate does not draw from this; it takes the whole record through chat(). The name
        // is here for users of the model that ask by role.
        if (role == Qt::DisplayRole)
            return m_chats.at(index.row()).displayName();
        return {};
    }
    // The account's chats that match the search. A longer search that begins with the
    // last one over the same chats can only keep fewer: those are filtered again.
    void filter(const QList<WAChat> &source, const QString &search)
    {
        const QString needle = search.trimmed();
        // Same data pointer and size mean the same list. Going from "an" to "ana" filters the rows
        // already kept; going back to "an" filters the whole source again, since rows dropped for
        // "ana" may match once more.
        const bool narrowing = source.constData() == m_source.constData() && source.size() == m_source.size()
                               && needle.startsWith(m_needle, Qt::CaseInsensitive);
        QList<WAChat> kept = Logic::filterChats(narrowing ? m_chats : source, needle);
        // Holding a share keeps the old buffer alive, so a new list cannot turn up at the same
        // address, and a change by the store has to detach to another one. The pointer comparison
        // above depends on this.
        m_source = source;
        m_needle = needle;
        setChats(std::move(kept));
    }
    // Called by filter() alone. Chats set from elsewhere would no longer be the result of m_source
    // and m_needle, which the narrowing takes for granted.
    void setChats(QList<WAChat> chats)
    {
        // Another letter of the search often keeps the same chats: nothing to lay out.
        if (chats == m_chats)
            return;
        beginResetModel();
        m_chats = std::move(chats);
        endResetModel();
    }
    // The row has to exist, and the reference holds until the next setChats().
    const WAChat &chat(int row) const { return m_chats.at(row); }
    const QList<WAChat> &chats() const { return m_chats; }
    // Signals nothing to the view; the caller has to see to the repaint, as refreshHighlight()
    // does.
    void setActiveChatId(std::optional<QString> id) { m_active = std::move(id); }
    // Compared by id and not by row, so the highlight follows its chat when the order changes.
    // With no active chat no row matches.
    bool isActive(int row) const { return m_active && *m_active == m_chats.at(row).id; }

private:
    QList<WAChat> m_chats;
    // What m_chats was filtered from, kept shared so that a change of the store's list
    // shows as other data.
    QList<WAChat> m_source;
    QString m_needle;
    std::optional<QString> m_active;
};

// Draws a row from the chat record; the texts come from the view logic. A search
// keystroke repaints every visible row, so each chat's texts are elided and laid out
// once per record, width and font, and the avatar is drawn once per kind.
class WhatsAppChatListView::Delegate final : public QStyledItemDelegate {
public:
    // The model is held by reference and has to outlive the painting.
    Delegate(const Model &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    // The same for every row, which the list's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {260, kChatRowHeight}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const WAChat &chat = m_model.chat(index.row());
        const QRect row = option.rect;
        // Has to come before rowTexts(): a changed base font empties the row cache, and a
        // reference taken earlier would dangle.
        const Fonts &f = fonts(option.font);
        const RowTexts &texts = rowTexts(chat, row.width(), f);
        // The view uses one painter for all rows, so pen, brush, font and render hint are put back
        // at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_model.isActive(index.row()))
            painter->fillRect(row, OrvTheme::surfaceHover());

        // Avatar: a tinted circle with the person or group symbol.
        const QRect avatar(row.left() + 10, row.center().y() - kChatAvatar / 2, kChatAvatar, kChatAvatar);
        painter->drawPixmap(avatar.topLeft(), avatarPixmap(chat.isGroup != 0, painter->device()->devicePixelRatioF()));

        const int left = avatar.right() + 11;
        const int right = row.right() - 10;
        // Name and last message form one block with a gap of 2 between them, centred on the row's
        // height.
        const int nameHeight = f.nameMetrics.height();
        const int lastHeight = f.lastMetrics.height();
        const int top = row.center().y() - (nameHeight + 2 + lastHeight) / 2;

        painter->setPen(OrvTheme::textPrimary());
        painter->setFont(f.name);
        painter->drawStaticText(left, top, texts.name);
        if (texts.timeWidth > 0) {
            painter->setPen(OrvTheme::textSecondary());
            painter->setFont(f.time);
            // Right-aligned by the laid-out width. timeWidth is wider by the gap to the name and
            // would leave the time short of the edge.
            painter->drawStaticText(qRound(right - texts.time.size().width()), top, texts.time);
        }

        // Only the position and the top are used for drawing; the text was already cut to this
        // width in rowTexts().
        const QRect lastRect(left, top + nameHeight + 2, right - left - texts.badgeWidth - 4, lastHeight);
        painter->setPen(OrvTheme::textSecondary());
        painter->setFont(f.last);
        painter->drawStaticText(lastRect.topLeft(), texts.last);
        if (texts.badgeWidth > 0) {
            // Ends at the same right edge as the time. A corner radius of half the height gives it
            // round ends.
            const QRect capsule(right - texts.badgeWidth, lastRect.top() + 1, texts.badgeWidth, lastHeight - 2);
            painter->setPen(Qt::NoPen);
            painter->setBrush(OrvTheme::green());
            painter->drawRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
            painter->setPen(Qt::white);
            painter->setFont(f.badge);
            const QSizeF badgeSize = texts.badge.size();
            painter->drawStaticText(QPointF(capsule.left() + (capsule.width() - badgeSize.width()) / 2,
                                            capsule.top() + (capsule.height() - f.badgeMetrics.height()) / 2.0),
                                    texts.badge);
        }

        // The divider under each row, at 30 % opacity.
        painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), withAlpha(OrvTheme::border(), 0.3));
        painter->restore();
    }

private:
    // The row's fonts and their metrics, made once per base font.
    struct Fonts {
        // The metrics are built from the fonts, which works because the fonts are declared first:
        // members are initialised in the order of declaration.
        explicit Fonts(const QFont &base)
            : name(scaledFont(base, 13, QFont::Medium)), time(scaledFont(base, 10)), last(scaledFont(base, 11)),
              badge(scaledFont(base, 10, QFont::Bold)), nameMetrics(name), timeMetrics(time), lastMetrics(last),
              badgeMetrics(badge)
        {
        }
        QFont name, time, last, badge;
        QFontMetrics nameMetrics, timeMetrics, lastMetrics, badgeMetrics;
    };
    const Fonts &fonts(const QFont &base) const
    {
        // Elided texts and their layouts fit one font only, so the cached rows go together with
        // the old fonts.
        if (!m_fonts || m_fontsBase != base) {
            m_fonts.emplace(base);
            m_fontsBase = base;
            m_rows.clear();
        }
        return *m_fonts;
    }

    // One chat's texts as laid out for a row width: kept while the record and the
    // width stay the same.
    struct RowTexts {
        // A copy to compare with, so that any difference in the record, such as a new last
        // message, leads to a new layout.
        WAChat chat;
        int width = -1;
        QStaticText name, time, last, badge;
        int timeWidth = 0;
        int badgeWidth = 0;
    };
    static QStaticText plainText(const QString &text, const QFont &font)
    {
        QStaticText out(text);
        // Names and messages come from other people. By default QStaticText guesses the format,
        // and a text such as <b>hi</b> would be drawn as markup.
        out.setTextFormat(Qt::PlainText);
        // Does the layout now instead of at the first draw. It holds for this font, so paint()
        // sets the same one before drawing.
        out.prepare(QTransform(), font);
        return out;
    }
    const RowTexts &rowTexts(const WAChat &chat, int width, const Fonts &f) const
    {
        const auto found = m_rows.constFind(chat.id);
        // Resizing the list changes the width and so lays out the visible rows again.
        if (found != m_rows.cend() && found->width == width && found->chat == chat)
            return *found;
        // Chats of an account come and go with the bridge: start over rather than grow.
        if (m_rows.size() > 1000)
            m_rows.clear();
        // Taken after the clearing above, which would invalidate it. A chat has one entry, so a
        // new width or record overwrites the old texts.
        RowTexts &texts = m_rows[chat.id];
        texts.chat = chat;
        texts.width = width;
        // For a row 300 wide this gives left 52 and right 289, the same as in paint(), so 237 are
        // shared by the texts of a line. A change of the margins there has to be made here too.
        const int left = 10 + (kChatAvatar - 1) + 11; // as paint() places them, from the row's left
        const int right = width - 1 - 10;
        const QString time = Logic::timeOfDay(chat.lastMessageAt, true);
        // The 6 is the gap to the name. With a time 30 wide the name gets 237 - 36 = 201; without
        // a time it gets all 237.
        texts.timeWidth = time.isEmpty() ? 0 : f.timeMetrics.horizontalAdvance(time) + 6;
        const QString badge = Logic::unreadBadge(chat);
        // The 12 is the capsule's padding, 6 on each side. A badge text 8 wide makes a capsule of
        // 20 and leaves 237 - 20 - 4 = 213 for the last message.
        texts.badgeWidth = badge.isEmpty() ? 0 : f.badgeMetrics.horizontalAdvance(badge) + 12;
        const int nameWidth = right - left - texts.timeWidth;
        texts.name = plainText(f.nameMetrics.elidedText(chat.displayName(), Qt::ElideRight, nameWidth), f.name);
        texts.time = plainText(time, f.time);
        QString last = Logic::rowSubtitle(chat);
        // The row has room for one line of it, and a line break would start a second.
        last.replace(u'\n', u' ');
        const int lastWidth = right - left - texts.badgeWidth - 4;
        texts.last = plainText(f.lastMetrics.elidedText(last, Qt::ElideRight, lastWidth), f.last);
        texts.badge = plainText(badge, f.badge);
        return texts;
    }
    const QPixmap &avatarPixmap(bool group, qreal dpr) const
    {
        const QColor tint = group ? QColor(0x0a, 0x84, 0xff) : OrvTheme::green();
        Avatar &a = m_avatars[group ? 1 : 0];
        // The tint is compared because the theme's green may change, the pixel ratio because the
        // window may move to another screen.
        if (a.pixmap.isNull() || a.tint != tint || a.pixmap.devicePixelRatio() != dpr) {
            a.tint = tint;
            // Sized in device pixels: at a ratio of 2 it is 64 by 64. With the ratio set on it,
            // the drawing below still works in 32 by 32.
            a.pixmap = QPixmap(QSize(kChatAvatar, kChatAvatar) * dpr);
            a.pixmap.setDevicePixelRatio(dpr);
            // A new pixmap's contents are undefined, and the corners outside the circle are not
            // painted.
            a.pixmap.fill(Qt::transparent);
            QPainter p(&a.pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(tint, 0.2));
            const QRect circle(0, 0, kChatAvatar, kChatAvatar);
            p.drawEllipse(circle);
            // The centre of a rectangle from 0 to 31 is 15 in whole numbers, so the symbol's
            // corner lands at 8, 8.
            p.drawPixmap(circle.center() - QPoint(7, 7),
                         symbolPixmap(group ? u"person.3.fill"_s : u"person.fill"_s, 13, tint, dpr));
        }
        return a.pixmap;
    }

    struct Avatar {
        QColor tint;
        QPixmap pixmap;
    };
    const Model &m_model;
    // These caches are mutable because paint() is const. They change nothing that is drawn, only
    // how often it is worked out.
    mutable std::optional<Fonts> m_fonts;
    mutable QFont m_fontsBase;
    mutable QHash<QString, RowTexts> m_rows;
    mutable Avatar m_avatars[2];
};

// Builds the search row and the three pages first, then connects the signals, and fills the list
// last, since refresh() uses all of them.
WhatsAppChatListView::WhatsAppChatListView(WhatsAppStore &store, const QString &sessionId, QWidget *parent)
    : QWidget(parent), m_store(store), m_sessionId(sessionId)
{
    setMinimumWidth(260);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, OrvTheme::surface());
    setPalette(p);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchRow = new QWidget(this);
    searchRow->setAutoFillBackground(true);
    QPalette sp = searchRow->palette();
    sp.setColor(QPalette::Window, OrvTheme::bg());
    searchRow->setPalette(sp);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(10, 8, 10, 8);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(WhatsAppWidgets::symbol(u"magnifyingglass"_s, 11, OrvTheme::textSecondary(), searchRow));
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(u"chatSearch"_s);
    m_search->setPlaceholderText(u"Buscar conversas"_s);
    m_search->setFrame(false);
    m_search->setFont(scaledFont(font(), 12));
    searchLayout->addWidget(m_search, 1);
    column->addWidget(searchRow);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    m_stack = new QStackedWidget(this);
    // Made after the stack, so on deletion the list and the delegate, which refers to the model,
    // go first.
    m_model = new Model(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(u"chatRows"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new Delegate(*m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The view may measure one row and take it for all, which spares it asking for each chat.
    m_list->setUniformItemSizes(true);
    // The highlighted row is the store's active chat, drawn by the delegate, not a selection of
    // the view.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setMouseTracking(true);
    // The click leaves the highlight alone; that changes when the store reports another active
    // chat.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Logic::openChat(m_store, m_sessionId, m_model->chat(index.row()).id);
    });
    m_stack->addWidget(m_list);

    m_errorState = new QWidget(m_stack);
    m_errorState->setObjectName(u"chatLoadErrorState"_s);
    auto *error = new QVBoxLayout(m_errorState);
    error->setContentsMargins(12, 0, 12, 0);
    error->setSpacing(8);
    error->addStretch(1);
    error->addWidget(WhatsAppWidgets::symbol(u"exclamationmark.arrow.triangle.2.circlepath"_s, 22, OrvTheme::orange(),
                                             m_errorState),
                     0, Qt::AlignHCenter);
    error->addWidget(WhatsAppWidgets::text(u"Não foi possível carregar as conversas"_s, 12, m_errorState, 500), 0,
                     Qt::AlignHCenter);
    // Empty for now: refresh() fills in the store's message when it shows this page.
    m_errorText = WhatsAppWidgets::text(QString(), 10, m_errorState, 400, true);
    m_errorText->setObjectName(u"chatLoadErrorText"_s);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignHCenter);
    m_errorText->setMaximumWidth(220);
    error->addWidget(m_errorText, 0, Qt::AlignHCenter);
    auto *retry = WhatsAppWidgets::button(u"Tentar novamente"_s, WhatsAppWidgets::ButtonStyle::prominent, m_errorState);
    retry->setObjectName(u"chatLoadRetry"_s);
    // Only asks the store. The page stays as it is until one of the store's signals leads to
    // refresh().
    connect(retry, &QPushButton::clicked, this, [this] { m_store.loadChats(m_sessionId); });
    error->addWidget(retry, 0, Qt::AlignHCenter);
    error->addStretch(1);
    m_stack->addWidget(m_errorState);

    m_syncingState = new QWidget(m_stack);
    m_syncingState->setObjectName(u"chatSyncingState"_s);
    auto *syncing = new QVBoxLayout(m_syncingState);
    syncing->setSpacing(6);
    syncing->addStretch(1);
    syncing->addWidget(WhatsAppWidgets::symbol(u"message"_s, 22, OrvTheme::textSecondary(), m_syncingState), 0,
                       Qt::AlignHCenter);
    syncing->addWidget(WhatsAppWidgets::text(u"Sincronizando conversas..."_s, 11, m_syncingState, 400, true), 0,
                       Qt::AlignHCenter);
    syncing->addStretch(1);
    m_stack->addWidget(m_syncingState);
    column->addWidget(m_stack, 1);

    connect(m_search, &QLineEdit::textChanged, this, &WhatsAppChatListView::refresh);
    // The store serves several accounts and names the one that changed; the others' changes are
    // passed over here.
    connect(&m_store, &WhatsAppStore::chatsChanged, this, [this](const QString &sessionId) {
        if (sessionId == m_sessionId)
            refresh();
    });
    connect(&m_store, &WhatsAppStore::chatLoadErrorChanged, this, [this](const QString &sessionId) {
        if (sessionId == m_sessionId)
            refresh();
    });
    // Not sorted by account: a repaint is cheap, and the active chat is asked for again anyway.
    connect(&m_store, &WhatsAppStore::activeChatChanged, this, &WhatsAppChatListView::refreshHighlight);
    // Chats the store already holds send no signal, so the first filling is done by hand.
    refresh();
}

WhatsAppChatListView::~WhatsAppChatListView() = default;

QStringList WhatsAppChatListView::shownChatIds() const
{
    // In the order of the rows, after the search was applied.
    QStringList ids;
    for (const WAChat &chat : m_model->chats())
        ids << chat.id;
    return ids;
}

void WhatsAppChatListView::setSearch(const QString &text)
{
    // The field's textChanged signal runs refresh() before this returns. Setting the text it
    // already has signals nothing and so filters nothing.
    m_search->setText(text);
}

void WhatsAppChatListView::refresh()
{
    // When the filter keeps the same chats the model is not reset and nothing is repainted here; a
    // new active chat then shows through refreshHighlight().
    m_model->setActiveChatId(m_store.activeChatId());
    m_model->filter(m_store.chats(m_sessionId), m_search->text());
    const std::optional<QString> loadError = m_store.chatLoadError(m_sessionId);
    // Counts the rows after filtering, so the filter has to run first.
    switch (Logic::listPlaceholder(m_model->rowCount({}), loadError.has_value())) {
    case Logic::ListPlaceholder::none: m_stack->setCurrentWidget(m_list); break;
    case Logic::ListPlaceholder::error:
        m_errorText->setText(loadError.value_or(QString()));
        m_stack->setCurrentWidget(m_errorState);
        break;
    case Logic::ListPlaceholder::syncing: m_stack->setCurrentWidget(m_syncingState); break;
    }
}

void WhatsAppChatListView::refreshHighlight()
{
    // Neither filters nor resets the model, so rows and scroll position stay as they are.
    m_model->setActiveChatId(m_store.activeChatId());
    m_list->viewport()->update();
}

} // namespace orv

#include "moc_WhatsAppChatListView.cpp"
