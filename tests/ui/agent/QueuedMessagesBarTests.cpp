// The queued-messages bar: its chips and banner as a person sees them, editing in
// place and reordering while a chip is dragged across the others.
#include "app/AgentSessions.h"
#include "support/AgentSessionTestAccess.h"
#include "app/AppStateFixture.h"
#include "ui/agent/QueuedMessagesBar.h"
#include "ui/agent/QueuedMessagesBarLogic.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace orv::test {
namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Each call makes new ids, so a test that compares ids has to keep one list and use it throughout.
QList<QueuedMessage> threeMessages()
{
    return {{QUuid::createUuid(), s("primeiro"), {}}, {QUuid::createUuid(), s("segundo"), {}},
            {QUuid::createUuid(), s("terceiro"), {}}};
}

TEST(QueuedMessagesBarLogic, LabelsAreOneLineOfAtMost48Characters)
{
    // The line break turns into a space and the outer blanks go, which keeps the chip on one line.
    EXPECT_EQ(QueuedMessagesBarLogic::chipLabel(s("  listar\narquivos  ")), s("listar arquivos"));
    EXPECT_EQ(QueuedMessagesBarLogic::chipLabel(QString(48, u'a')), QString(48, u'a'));
    // The limit counts the kept text only: 49 characters are cut to 48 and the ellipsis is added
    // after them, while exactly 48 stay untouched.
    EXPECT_EQ(QueuedMessagesBarLogic::chipLabel(QString(49, u'a')), QString(48, u'a') + QChar(0x2026));
    EXPECT_EQ(QueuedMessagesBarLogic::bannerText(std::nullopt), s("Fila pausada"));
}

TEST(QueuedMessagesBarLogic, ABlankEditLeavesTheRequestAsItWas)
{
    const QList<QueuedMessage> queue = threeMessages();
    QueuedMessagesBarLogic logic;
    logic.beginEdit(queue[1]);
    EXPECT_EQ(logic.editingText(), s("segundo"));
    logic.setEditingText(s("  novo texto \n"));
    // Committing returns the message id with the trimmed text and ends the edit. The logic does
    // not touch the queue itself, so the caller has to apply the pair.
    const auto edit = logic.commitEdit();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->first, queue[1].id);
    EXPECT_EQ(edit->second, s("novo texto"));
    EXPECT_FALSE(logic.editingId());

    logic.beginEdit(queue[0]);
    logic.setEditingText(s("   "));
    // A blank text yields no pair to apply, yet the edit still closes, so the chip does not stay
    // stuck in editing.
    EXPECT_FALSE(logic.commitEdit());
    EXPECT_FALSE(logic.editingId());
}

TEST(QueuedMessagesBarLogic, DraggingTowardsTheEndLandsAfterAndTowardsTheStartBefore)
{
    const QList<QueuedMessage> queue = threeMessages();
    QueuedMessagesBarLogic logic;
    EXPECT_FALSE(logic.dropEntered(queue[2].id, queue)) << "nothing is dragged";
    logic.beginDrag(queue[0].id);
    using P = RunOrchestration::QueueMovePosition;
    // The side depends on where the dragged message stands relative to the target: from index 0 to
    // index 2 it lands after. Landing before would fail for neighbours, since moving the first
    // before the second changes nothing.
    EXPECT_EQ(logic.dropEntered(queue[2].id, queue), (QueuedMessagesBarLogic::Move{queue[0].id, queue[2].id, P::after}));
    EXPECT_FALSE(logic.dropEntered(queue[0].id, queue)) << "entering itself";
    // A new drag replaces the earlier one without an explicit end. Index 2 entering index 1 moves
    // towards the start, hence before.
    logic.beginDrag(queue[2].id);
    EXPECT_EQ(logic.dropEntered(queue[1].id, queue), (QueuedMessagesBarLogic::Move{queue[2].id, queue[1].id, P::before}));
    // An id that is not in the queue has no position to compare, so it gives no move.
    EXPECT_FALSE(logic.dropEntered(QUuid::createUuid(), queue));
}

class QueuedBar : public AppStateTest {
protected:
    // The bar redraws on a later turn of the event loop and drops its old chips then.
    static void flush()
    {
        // The order matters: the redraw runs first and may schedule old chips for deletion. Qt
        // delivers deferred deletes posted at this loop level only when they are asked for by
        // type, so without the second call a search could still find the old chips.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(QueuedBar, ShowsTheWaitingRequestsAndThePausedQuestion)
{
    auto app = start();
    const QUuid tab = *app->activeTabId();
    QWidget host;
    // The host owns the bar and is declared after the app, so both widgets are destroyed before
    // the sessions the bar refers to.
    auto &bar = *new QueuedMessagesBar(app->agents(), tab, &host);
    host.show();
    // The host is shown first because a child of a hidden window is never visible, and the check
    // would then prove nothing about the empty queue.
    EXPECT_FALSE(bar.isVisible()) << "an empty queue takes no space";

    const auto state = app->agents().ensure(tab);
    AgentSessionTestAccess::set(*state, [&](AgentSessionState &st) { st.queue = threeMessages(); });
    AgentSessionTestAccess::set(*state, [&](AgentSessionState &st) { st.queuePaused = true; });
    AgentSessionTestAccess::set(*state, [&](AgentSessionState &st) { st.queuePauseReason = s("O item anterior falhou. Continuar ou descartar os restantes?"); });
    flush();
    EXPECT_TRUE(bar.isVisible());

    QStringList labels;
    for (const QLabel *label : bar.findChildren<QLabel *>(QStringLiteral("QueuedChipLabel")))
        labels.append(label->text());
    EXPECT_EQ(labels, (QStringList{s("primeiro"), s("segundo"), s("terceiro")}));
    bool reasonShown = false;
    // The banner is looked for by its text among all labels of the bar, so this check does not
    // depend on an object name.
    for (const QLabel *label : bar.findChildren<QLabel *>())
        reasonShown |= label->text() == *state->state().queuePauseReason;
    EXPECT_TRUE(reasonShown);

    // "Descartar" empties the queue through the orchestration and the bar goes away.
    QPushButton *discard = nullptr;
    for (QPushButton *b : bar.findChildren<QPushButton *>())
        if (b->text() == s("Descartar"))
            discard = b;
    ASSERT_NE(discard, nullptr);
    discard->click();
    flush();
    // The click has to change the session state, not just hide the bar, so the queue and its pause
    // flag are checked as well.
    EXPECT_TRUE(state->state().queue.isEmpty());
    EXPECT_FALSE(state->state().queuePaused);
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(QueuedBar, DoubleClickEditsAChipInPlace)
{
    auto app = start();
    const QUuid tab = *app->activeTabId();
    const auto state = app->agents().ensure(tab);
    AgentSessionTestAccess::set(*state, [&](AgentSessionState &st) { st.queue = threeMessages(); });
    AgentSessionTestAccess::setPhase(*state, AgentPhase::running); // the edited request must not start
    QueuedMessagesBar bar(app->agents(), tab);
    bar.show();

    // The queue was filled before the bar was built, so the chips are there without a flush. With
    // fewer than two chips, value(1) gives null and the next check reports it instead of reading
    // past the end.
    QLabel *second = bar.findChildren<QLabel *>(QStringLiteral("QueuedChipLabel")).value(1);
    ASSERT_NE(second, nullptr);
    QTest::mouseDClick(second, Qt::LeftButton);
    QLineEdit *field = nullptr;
    // The editor appears on a later turn of the event loop, so the condition flushes on each try
    // and keeps the field it finds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        flush();
        return (field = bar.findChild<QLineEdit *>(QStringLiteral("QueuedChipEditor"))) != nullptr;
    }));
    // With the old text selected, typing replaces it; otherwise the keys would be added to
    // "segundo".
    field->selectAll();
    QTest::keyClicks(field, s("segundo, revisado"));
    QTest::keyClick(field, Qt::Key_Return);
    flush();
    // Return commits through the session: the text changes at the same index and no message is
    // added or lost.
    EXPECT_EQ(state->state().queue[1].text, s("segundo, revisado"));
    EXPECT_EQ(state->state().queue.size(), 3);
    AgentSessionTestAccess::setPhase(*state, AgentPhase::idle);
}

} // namespace
} // namespace orv::test
