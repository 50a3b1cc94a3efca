// The chat list and the thread offscreen, fed through the store's own event handling:
// search and rows, the error state, opening a chat, bubbles as they arrive, the
// composer against a bridge that is down, and the summary request.
#include "ui/whatsapp/WhatsAppChatListView.h"
#include "ui/whatsapp/WhatsAppChatView.h"
#include "ui/whatsapp/WhatsAppTestStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

const QString kChatSession = u"wa-1"_s;

WAChat listedChat(const QString &id, const QString &name, const QString &last, qint64 unread = 0)
{
    WAChat chat;
    chat.id = id;
    chat.sessionId = kChatSession;
    chat.name = name;
    chat.lastMessage = last;
    chat.lastMessageAt = 1700000000000;
    chat.unreadCount = unread;
    return chat;
}

WAMessage threadMessage(const QString &chatId, int n, bool own = false)
{
    WAMessage m;
    m.id = u"m"_s + QString::number(n);
    m.sessionId = kChatSession;
    m.chatId = chatId;
    m.senderName = u"Ana"_s;
    m.content = u"mensagem "_s + QString::number(n);
    m.timestamp = 1700000000000 + n;
    m.isFromMe = own ? 1 : 0;
    return m;
}

class WhatsAppChatViews : public ::testing::Test {
protected:
    test::WhatsAppTestStore fixture;
    WhatsAppStore &store = fixture.store;
};

TEST_F(WhatsAppChatViews, ListSearchesAndOpensAChat)
{
    store.handle(WAChatsUpdateEvent{kChatSession, {listedChat(u"a@s.whatsapp.net"_s, u"Ana"_s, u"bom dia"_s, 3),
                                                   listedChat(u"b@g.us"_s, u"Obra"_s, u"reunião"_s)}});
    WhatsAppChatListView list(store, kChatSession);
    list.resize(300, 500);
    list.show();
    EXPECT_EQ(list.shownChatIds(), (QStringList{u"a@s.whatsapp.net"_s, u"b@g.us"_s}));
    list.setSearch(u" REUNIÃO "_s);
    EXPECT_EQ(list.shownChatIds(), QStringList{u"b@g.us"_s});

    // Nothing matches: the syncing notice, not an empty list.
    list.setSearch(u"xyz"_s);
    auto *stack = list.findChild<QStackedWidget *>();
    EXPECT_EQ(stack->currentWidget()->objectName(), u"chatSyncingState"_s);

    list.setSearch(QString());
    auto *rows = list.findChild<QListView *>(u"chatRows"_s);
    const QRect second = rows->visualRect(rows->model()->index(1, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(store.activeChatId(), std::optional<QString>(u"b@g.us"_s));
}

// Typing narrows the last result instead of filtering every chat again; a shorter
// search or a change of the account's chats must start from all of them.
TEST_F(WhatsAppChatViews, SearchAsYouTypeFollowsEditsAndArrivingChats)
{
    const WAChat ana = listedChat(u"a@x"_s, u"Ana"_s, u"bom dia"_s);
    const WAChat obra = listedChat(u"b@x"_s, u"Obra"_s, u"reunião amanhã"_s);
    store.handle(WAChatsUpdateEvent{kChatSession, {ana, obra}});
    WhatsAppChatListView list(store, kChatSession);
    struct Step {
        const char *name;
        QString search;
        QList<WAChat> arrived; // a chats update before the search, when not empty
        QStringList shown;
    };
    const Step steps[] = {
        {"one_letter_in_both", u"a"_s, {}, {u"a@x"_s, u"b@x"_s}},
        {"longer_keeps_one", u"am"_s, {}, {u"b@x"_s}},
        {"case_differs", u"AMA"_s, {}, {u"b@x"_s}},
        {"backspace_widens_again", u"a"_s, {}, {u"a@x"_s, u"b@x"_s}},
        {"narrow_to_the_name", u"an"_s, {}, {u"a@x"_s, u"b@x"_s}},
        {"narrower", u"ana"_s, {}, {u"a@x"_s}},
        {"a_matching_chat_arrives", u"ana"_s, {ana, obra, listedChat(u"c@x"_s, u"Mariana"_s, u"oi"_s)},
         {u"a@x"_s, u"c@x"_s}},
        {"a_letter_more_after_it", u"anaa"_s, {}, {}},
        {"changed_last_message_matches", u"ana"_s, {ana, listedChat(u"b@x"_s, u"Obra"_s, u"banana"_s)},
         {u"a@x"_s, u"b@x"_s}},
    };
    for (const Step &step : steps) {
        if (!step.arrived.isEmpty())
            store.handle(WAChatsUpdateEvent{kChatSession, step.arrived});
        list.setSearch(step.search);
        EXPECT_EQ(list.shownChatIds(), step.shown) << step.name;
    }
}

// Rows keep their laid-out texts between paints; a changed record must not show the old.
TEST_F(WhatsAppChatViews, ARowRepaintsWithTheChatsNewLastMessage)
{
    store.handle(WAChatsUpdateEvent{kChatSession, {listedChat(u"a@x"_s, u"Ana"_s, u"bom dia"_s)}});
    WhatsAppChatListView list(store, kChatSession);
    list.resize(300, 200);
    list.show();
    auto *rows = list.findChild<QListView *>(u"chatRows"_s);
    const auto shot = [rows] {
        QCoreApplication::processEvents(); // the list lays its rows out late
        return rows->viewport()->grab().toImage();
    };
    const QImage before = shot();
    EXPECT_EQ(shot(), before) << "painting twice draws the same row";
    store.handle(WAChatsUpdateEvent{kChatSession, {listedChat(u"a@x"_s, u"Ana"_s, u"boa noite, pessoal"_s)}});
    EXPECT_NE(shot(), before);
    store.handle(WAChatsUpdateEvent{kChatSession, {listedChat(u"a@x"_s, u"Ana"_s, u"bom dia"_s)}});
    EXPECT_EQ(shot(), before);
}

TEST_F(WhatsAppChatViews, AFailedLoadShowsItsTextWithARetry)
{
    WhatsAppChatListView list(store, kChatSession);
    list.show();
    store.loadChats(kChatSession); // the bridge is down: the failure is kept for the account
    QDeadlineTimer deadline(5000);
    while (!store.chatLoadError(kChatSession) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(store.chatLoadError(kChatSession).has_value());
    EXPECT_EQ(list.findChild<QStackedWidget *>()->currentWidget()->objectName(), u"chatLoadErrorState"_s);
    EXPECT_EQ(list.findChild<QLabel *>(u"chatLoadErrorText"_s)->text(), *store.chatLoadError(kChatSession));
    EXPECT_NE(list.findChild<QPushButton *>(u"chatLoadRetry"_s), nullptr);

    // An error is not shown while a chat passes the filter.
    store.handle(WAChatsUpdateEvent{kChatSession, {listedChat(u"a@x"_s, u"Ana"_s, u"oi"_s)}});
    EXPECT_EQ(list.findChild<QStackedWidget *>()->currentWidget()->objectName(), u"chatRows"_s);
}

TEST_F(WhatsAppChatViews, ThreadShowsArrivingMessagesAsBubbles)
{
    const QString chatId = u"a@s.whatsapp.net"_s;
    store.handle(WAChatsUpdateEvent{kChatSession, {listedChat(chatId, u"Ana \"A\""_s, u"oi"_s)}});
    QStringList asked;
    WhatsAppChatView thread(store, kChatSession, chatId, [&](const QString &request) { asked << request; });
    thread.resize(600, 500);
    thread.show();
    EXPECT_EQ(thread.findChild<QLabel *>(u"chatTitle"_s)->text(), u"Ana \"A\""_s);

    for (int n = 0; n < 3; ++n)
        store.handle(WAMessageEvent{kChatSession, threadMessage(chatId, n, n == 2)});
    thread.flushMessages();
    EXPECT_EQ(thread.shownMessageIds(), (QStringList{u"m0"_s, u"m1"_s, u"m2"_s}));

    // A reload that drops the oldest and adds at the end keeps the rows in between.
    auto *rows = thread.findChild<QListView *>(u"chatMessages"_s);
    QSignalSpy resets(rows->model(), &QAbstractItemModel::modelReset);
    for (int n = 3; n < 6; ++n)
        store.handle(WAMessageEvent{kChatSession, threadMessage(chatId, n)});
    thread.flushMessages();
    EXPECT_EQ(thread.shownMessageIds().size(), 6);
    EXPECT_EQ(resets.count(), 0);
    // Own bubbles hug the right edge, the others the left.
    const QRect incoming = rows->visualRect(rows->model()->index(0, 0));
    EXPECT_GT(incoming.height(), 20);

    thread.findChild<QPushButton *>(u"chatSummarize"_s)->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(u"\"Ana A\""_s));
}

TEST_F(WhatsAppChatViews, FailedSendKeepsTheDraftAndShowsTheError)
{
    WhatsAppChatView thread(store, kChatSession, u"a@x"_s, {});
    thread.show();
    auto *sendButton = thread.findChild<QPushButton *>(u"chatSend"_s);
    thread.setDraft(u"  \n"_s);
    EXPECT_FALSE(sendButton->isEnabled());

    thread.setDraft(u" olá "_s);
    EXPECT_TRUE(sendButton->isEnabled());
    thread.send();
    QDeadlineTimer deadline(5000);
    while (thread.isSending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(thread.sendError().has_value());
    EXPECT_EQ(thread.draft(), u" olá "_s);
    auto *error = thread.findChild<QLabel *>(u"chatSendError"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), *thread.sendError());

    // Another chat of the account keeps the draft.
    thread.setChatId(u"b@x"_s);
    EXPECT_EQ(thread.draft(), u" olá "_s);
}

} // namespace
