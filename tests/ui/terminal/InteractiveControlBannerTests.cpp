/*
 * Checks the banner shown when a command waits for an answer or an agent operates a program in the
 * terminal. One InteractiveControlState drives everything: the tests change it, and both the logic
 * class and the widget show the change without being rebuilt. Control also flows back, since
 * running here or dismissing clears the pending prompt and the keyboard button flips who has taken
 * over. The first two tests read the logic directly; the fixture tests click buttons and press
 * keys in a real window.
 */
#include "ui/terminal/InteractiveControlBanner.h"

#include "ui/base/ElidedLabel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Skips buttons with the right text that sit in a hidden section, and returns nullptr when none is
// left. isVisibleTo ignores whether the root itself is on screen.
QPushButton *button(QWidget &root, const QString &text)
{
    for (QPushButton *b : root.findChildren<QPushButton *>()) {
        if (b->text() == text && b->isVisibleTo(&root))
            return b;
    }
    return nullptr;
}

bool showsText(QWidget &root, const QString &text)
{
    for (QLabel *label : root.findChildren<QLabel *>()) {
        const auto *elided = qobject_cast<ElidedLabel *>(label);
        // An elided label's text() may hold the shortened form, so the full text is compared
        // instead; otherwise a long message would seem absent whenever the window is narrow.
        const QString shown = elided ? elided->fullText() : label->text();
        if (shown == text && label->isVisibleTo(&root))
            return true;
    }
    return false;
}

TEST(InteractiveControlBannerLogic, WaitingPromptRunsHereOnceOrIsDismissed)
{
    // The logic is built on an empty state and reads it anew at each call, which is why the prompt
    // noted later appears without another step.
    InteractiveControlState state(InteractiveSessionPolicy{});
    InteractiveControlBannerLogic logic(state);
    EXPECT_TRUE(logic.isEmpty());
    EXPECT_EQ(logic.runHere(), std::nullopt);

    state.noteWaitingForInput(u"apt install x"_s, u"Do you want to continue? [Y/n]"_s);
    ASSERT_TRUE(logic.waiting().has_value());
    EXPECT_EQ(logic.waiting()->title, u"O comando está esperando uma resposta"_s);
    EXPECT_EQ(logic.waiting()->question, u"Do you want to continue? [Y/n]"_s);
    // runHere hands over the command and clears the prompt in one go, so a second call yields
    // nullopt and the command can't be typed twice.
    EXPECT_EQ(logic.runHere(), std::optional<QString>(u"apt install x"_s));
    EXPECT_FALSE(state.pendingInput().has_value()) << "the prompt is cleared before the command is typed";
    EXPECT_EQ(logic.runHere(), std::nullopt);

    // A new prompt is accepted after the earlier one was used up. dismiss clears it as runHere
    // does, but returns no command.
    state.noteWaitingForInput(u"rm -i f"_s, u"remove f?"_s);
    logic.dismiss();
    EXPECT_TRUE(logic.isEmpty());
}

TEST(InteractiveControlBannerLogic, OperatingSectionFollowsWhoHoldsTheKeyboard)
{
    InteractiveControlState state(InteractiveSessionPolicy{});
    InteractiveControlBannerLogic logic(state);
    state.setDrivingProcess(u"vim"_s);
    EXPECT_EQ(logic.operating()->lastAction, std::nullopt) << "no action yet, no second line";

    state.setLastActionDescription(u"digitou :wq"_s);
    // The count ends up in the second line: the description "digitou :wq" with 3 gives "Última
    // ação: digitou :wq · 3 no total".
    state.setActionCount(3);
    auto agent = logic.operating();
    ASSERT_TRUE(agent.has_value());
    EXPECT_EQ(agent->symbol, u"sparkles"_s);
    EXPECT_EQ(agent->title, u"O agente está operando vim"_s);
    EXPECT_EQ(agent->lastAction, std::optional<QString>(u"Última ação: digitou :wq · 3 no total"_s));
    EXPECT_EQ(agent->buttonText, u"Assumir o teclado"_s);
    EXPECT_EQ(agent->buttonToolTip, u"Ctrl+. interrompe o agente e devolve o teclado a você"_s);
    EXPECT_TRUE(agent->buttonHasShortcut);

    // The same call works in both directions: the first hands the keyboard to the user, the second
    // returns it to the agent. The texts, icon and shortcut are derived from userTookOver each
    // time.
    logic.toggleKeyboard();
    EXPECT_TRUE(state.userTookOver());
    auto user = logic.operating();
    EXPECT_EQ(user->symbol, u"person.fill"_s);
    EXPECT_EQ(user->title, u"Você está no controle de vim"_s);
    EXPECT_EQ(user->lastAction, std::nullopt) << "hidden while the user holds the keyboard";
    EXPECT_EQ(user->buttonText, u"Devolver ao agente"_s);
    EXPECT_TRUE(user->buttonToolTip.isEmpty());
    EXPECT_FALSE(user->buttonHasShortcut);

    logic.toggleKeyboard();
    EXPECT_FALSE(state.userTookOver());
}

// The state is declared before the window, so it is destroyed after it, and the banner's pointer
// to it stays valid for the banner's whole life. The window owns the banner and the widget below.
class BannerWidget : public ::testing::Test {
protected:
    InteractiveControlState state{InteractiveSessionPolicy{}};
    QWidget window;
    InteractiveControlBanner *banner = nullptr;
    QWidget *below = nullptr;

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        // With no margins or spacing, the lower widget sits at y 0 exactly when the banner takes
        // no room.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        banner = new InteractiveControlBanner(&state, &window);
        below = new QWidget(&window);
        layout->addWidget(banner);
        layout->addWidget(below, 1);
        window.resize(500, 300);
        window.show();
    }
};

TEST_F(BannerWidget, TakesNoRoomUntilAPromptArrivesAndRunHereTypesTheCommand)
{
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(below->y(), 0);

    // Over 300 characters can't fit in a window 500 pixels wide, which forces the label to shorten
    // the question.
    const QString longQuestion = u"Are you sure you want to overwrite "_s + QString(300, u'x') + u"?"_s;
    state.noteWaitingForInput(u"cp -i a b"_s, longQuestion);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(showsText(*banner, u"O comando está esperando uma resposta"_s));
    auto *question = banner->findChild<ElidedLabel *>(u"question"_s);
    ASSERT_NE(question, nullptr);
    // Lets pending layout and resize events run, so the label has its final width before its
    // shortened text is read.
    QApplication::processEvents();
    EXPECT_EQ(question->fullText(), longQuestion);
    EXPECT_TRUE(question->text().contains(QChar(0x2026))) << "shortened in the middle";
    EXPECT_FALSE(question->text().contains(u'\n')) << "on one line";
    EXPECT_EQ(button(*banner, u"Rodar aqui"_s)->toolTip(),
              u"Executa o mesmo comando neste terminal, onde você pode responder"_s);

    // The spy stays connected for the rest of the test, so the count of 1 at the end also covers
    // the dismissed prompt.
    QSignalSpy typed(banner, &InteractiveControlBanner::runInTerminalRequested);
    button(*banner, u"Rodar aqui"_s)->click();
    ASSERT_EQ(typed.size(), 1);
    EXPECT_EQ(typed[0][0].toString(), u"cp -i a b"_s);
    EXPECT_FALSE(state.pendingInput().has_value());
    EXPECT_FALSE(banner->isVisible());

    state.noteWaitingForInput(u"x"_s, u"continue?"_s);
    button(*banner, u"Dispensar"_s)->click();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(typed.size(), 1) << "dismissing types nothing";
}

TEST_F(BannerWidget, BothSectionsShowWaitingOnTopAndTheShortcutTakesTheKeyboard)
{
    // No action count is set here, so the second line is expected to end in "0 no total".
    state.setDrivingProcess(u"htop"_s);
    state.setLastActionDescription(u"apertou F10"_s);
    state.noteWaitingForInput(u"npm init"_s, u"package name:"_s);
    QWidget *waiting = banner->findChild<QWidget *>(u"waitingSection"_s);
    QWidget *operating = banner->findChild<QWidget *>(u"operatingSection"_s);
    ASSERT_TRUE(waiting->isVisible() && operating->isVisible());
    EXPECT_LT(waiting->y(), operating->y());
    EXPECT_TRUE(showsText(*banner, u"O agente está operando htop"_s));
    EXPECT_TRUE(showsText(*banner, u"Última ação: apertou F10 · 0 no total"_s));

    // A shortcut fires only in the active window. The focus goes to the widget below, which shows
    // that Ctrl+. works while the banner itself has no focus.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    below->setFocus();
    QTest::keyClick(below, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_TRUE(state.userTookOver());
    EXPECT_TRUE(showsText(*banner, u"Você está no controle de htop"_s));
    EXPECT_FALSE(showsText(*banner, u"Última ação: apertou F10 · 0 no total"_s));
    ASSERT_NE(button(*banner, u"Devolver ao agente"_s), nullptr);
    button(*banner, u"Devolver ao agente"_s)->click();
    EXPECT_FALSE(state.userTookOver());
}

} // namespace
