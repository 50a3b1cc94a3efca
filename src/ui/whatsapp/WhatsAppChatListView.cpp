#include "ui/whatsapp/WhatsAppChatListView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/whatsapp/WhatsAppViewLogic.h"
#include "ui/whatsapp/WhatsAppWidgets.h"
#include "whatsapp/WhatsAppStore.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace orv {

namespace Logic = WhatsAppViewLogic;

namespace {
constexpr int kChatRowHeight = 50;
constexpr int kChatAvatar = 32;
} // namespace

class WhatsAppChatListView::Model final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_chats.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_chats.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_chats.at(index.row()).displayName();
        return {};
    }
    void setChats(QList<WAChat> chats)
    {
        // Another letter of the search often keeps the same chats: nothing to lay out.
        if (chats == m_chats)
            return;
        beginResetModel();
        m_chats = std::move(chats);
        endResetModel();
    }
    const WAChat &chat(int row) const { return m_chats.at(row); }
    const QList<WAChat> &chats() const { return m_chats; }
    void setActiveChatId(std::optional<QString> id) { m_active = std::move(id); }
    bool isActive(int row) const { return m_active && *m_active == m_chats.at(row).id; }

private:
    QList<WAChat> m_chats;
    std::optional<QString> m_active;
};

// Draws a row from the chat record; the texts come from the view logic.
class WhatsAppChatListView::Delegate final : public QStyledItemDelegate {
public:
    Delegate(const Model &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {260, kChatRowHeight}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const WAChat &chat = m_model.chat(index.row());
        const QRect row = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_model.isActive(index.row()))
            painter->fillRect(row, OrvTheme::surfaceHover());

        // Avatar: a tinted circle with the person or group symbol.
        const bool group = chat.isGroup != 0;
        const QColor tint = group ? QColor(0x0a, 0x84, 0xff) : OrvTheme::green();
        const QRect avatar(row.left() + 10, row.center().y() - kChatAvatar / 2, kChatAvatar, kChatAvatar);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(tint, 0.2));
        painter->drawEllipse(avatar);
        const QPixmap glyph = symbolPixmap(group ? u"person.3.fill"_s : u"person.fill"_s, 13, tint,
                                           painter->device()->devicePixelRatioF());
        painter->drawPixmap(avatar.center() - QPoint(7, 7), glyph);

        const int left = avatar.right() + 11;
        const int right = row.right() - 10;
        const Fonts &f = fonts(option.font);
        const QFont &nameFont = f.name;
        const QFont &timeFont = f.time;
        const QFont &lastFont = f.last;
        const QFont &badgeFont = f.badge;

        const QString time = Logic::timeOfDay(chat.lastMessageAt, true);
        const int timeWidth = time.isEmpty() ? 0 : f.timeMetrics.horizontalAdvance(time) + 6;
        const QString badge = Logic::unreadBadge(chat);
        const int badgeWidth = badge.isEmpty() ? 0 : f.badgeMetrics.horizontalAdvance(badge) + 12;

        const int nameHeight = f.nameMetrics.height();
        const int lastHeight = f.lastMetrics.height();
        const int top = row.center().y() - (nameHeight + 2 + lastHeight) / 2;

        painter->setPen(OrvTheme::textPrimary());
        painter->setFont(nameFont);
        const QRect nameRect(left, top, right - left - timeWidth, nameHeight);
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          f.nameMetrics.elidedText(chat.displayName(), Qt::ElideRight, nameRect.width()));
        if (!time.isEmpty()) {
            painter->setPen(OrvTheme::textSecondary());
            painter->setFont(timeFont);
            painter->drawText(QRect(right - timeWidth, top, timeWidth, nameHeight), Qt::AlignRight | Qt::AlignVCenter, time);
        }

        const QRect lastRect(left, top + nameHeight + 2, right - left - badgeWidth - 4, lastHeight);
        painter->setPen(OrvTheme::textSecondary());
        painter->setFont(lastFont);
        QString last = Logic::rowSubtitle(chat);
        last.replace(u'\n', u' ');
        painter->drawText(lastRect, Qt::AlignLeft | Qt::AlignVCenter,
                          f.lastMetrics.elidedText(last, Qt::ElideRight, lastRect.width()));
        if (!badge.isEmpty()) {
            const QRect capsule(right - badgeWidth, lastRect.top() + 1, badgeWidth, lastHeight - 2);
            painter->setPen(Qt::NoPen);
            painter->setBrush(OrvTheme::green());
            painter->drawRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
            painter->setPen(Qt::white);
            painter->setFont(badgeFont);
            painter->drawText(capsule, Qt::AlignCenter, badge);
        }

        // The divider under each row, at 30 % opacity.
        painter->setPen(QPen(withAlpha(OrvTheme::border(), 0.3), 1));
        painter->drawLine(row.bottomLeft(), row.bottomRight());
        painter->restore();
    }

private:
    // The row's fonts and their metrics, made once per base font: a keystroke of the
    // search repaints every visible row.
    struct Fonts {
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
        if (!m_fonts || m_fontsBase != base) {
            m_fonts.emplace(base);
            m_fontsBase = base;
        }
        return *m_fonts;
    }

    const Model &m_model;
    mutable std::optional<Fonts> m_fonts;
    mutable QFont m_fontsBase;
};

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
    m_model = new Model(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(u"chatRows"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new Delegate(*m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setMouseTracking(true);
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
    m_errorText = WhatsAppWidgets::text(QString(), 10, m_errorState, 400, true);
    m_errorText->setObjectName(u"chatLoadErrorText"_s);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignHCenter);
    m_errorText->setMaximumWidth(220);
    error->addWidget(m_errorText, 0, Qt::AlignHCenter);
    auto *retry = WhatsAppWidgets::button(u"Tentar novamente"_s, WhatsAppWidgets::ButtonStyle::prominent, m_errorState);
    retry->setObjectName(u"chatLoadRetry"_s);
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
    connect(&m_store, &WhatsAppStore::chatsChanged, this, [this](const QString &sessionId) {
        if (sessionId == m_sessionId)
            refresh();
    });
    connect(&m_store, &WhatsAppStore::chatLoadErrorChanged, this, [this](const QString &sessionId) {
        if (sessionId == m_sessionId)
            refresh();
    });
    connect(&m_store, &WhatsAppStore::activeChatChanged, this, &WhatsAppChatListView::refreshHighlight);
    refresh();
}

WhatsAppChatListView::~WhatsAppChatListView() = default;

QStringList WhatsAppChatListView::shownChatIds() const
{
    QStringList ids;
    for (const WAChat &chat : m_model->chats())
        ids << chat.id;
    return ids;
}

void WhatsAppChatListView::setSearch(const QString &text)
{
    m_search->setText(text);
}

void WhatsAppChatListView::refresh()
{
    m_model->setActiveChatId(m_store.activeChatId());
    m_model->setChats(Logic::filterChats(m_store.chats(m_sessionId), m_search->text()));
    const std::optional<QString> loadError = m_store.chatLoadError(m_sessionId);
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
    m_model->setActiveChatId(m_store.activeChatId());
    m_list->viewport()->update();
}

} // namespace orv
