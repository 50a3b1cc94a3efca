/*
 * Checks the dialog that asks for the sudo password and hands back a single answer through a
 * callback. The logic class is tested alone first, then the dialog is driven by keys and clicks.
 * An answer is either the typed password with the save choice, or a refusal that carries no
 * password. The saved-password row works on the secret store through the manager and is
 * independent of answering.
 */
#include "ui/terminal/SudoPromptView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

// The entry the manager looks up in the store; a password inserted under another key wouldn't
// bring up the saved-password row.
const QString kKey = QStringLiteral("sudoPassword");

// Finds a button by its text whether or not it is visible or enabled, so the disabled authorise
// button can be inspected too.
QPushButton *sudoButton(QWidget &view, const QString &text)
{
    for (QPushButton *b : view.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

bool sudoShowsText(QWidget &view, const QString &text)
{
    for (QLabel *label : view.findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisibleTo(&view))
            return true;
    }
    return false;
}

// Members are destroyed in reverse order, so the view goes first, while the manager it was given
// and the answers vector its callback writes to still exist.
class SudoPrompt : public ::testing::Test {
protected:
    test::InMemorySecretStore store;
    SudoManager manager{store};
    std::vector<SudoPasswordResponse> answers;
    std::unique_ptr<SudoPromptView> view;

    // Each call replaces the previous view but keeps the answers, so they add up across several
    // openings in one test.
    void open()
    {
        view = std::make_unique<SudoPromptView>(manager, [this](const SudoPasswordResponse &r) { answers.push_back(r); });
        view->show();
    }
    // Looks the field up at each call, so it belongs to the current view after a second open().
    QLineEdit *field() { return view->findChild<QLineEdit *>(QStringLiteral("passwordField")); }
};

TEST(SudoPromptLogic, AnswersOnceAndNeverWithAnEmptyPassword)
{
    test::InMemorySecretStore store;
    SudoManager manager(store);
    SudoPromptLogic logic(manager);
    EXPECT_FALSE(logic.canSubmit());
    EXPECT_EQ(logic.submit(), std::nullopt);
    // The spaces around the x must survive: a password is passed on exactly as typed, not trimmed.
    logic.setPassword(QStringLiteral(" x "));
    logic.setSavePassword(true);
    EXPECT_EQ(logic.submit(), (SudoPasswordResponse{QStringLiteral(" x "), true}));
    // The first submit uses up the prompt. Later submits and refusals give nullopt, so whoever
    // waits for the answer gets only one.
    EXPECT_EQ(logic.submit(), std::nullopt);
    EXPECT_EQ(logic.refuse(), std::nullopt);
}

TEST_F(SudoPrompt, ShowsTheQuestionWithAuthoriseDisabledUntilTyped)
{
    open();
    EXPECT_TRUE(sudoShowsText(*view, QStringLiteral("Senha sudo necessária")));
    EXPECT_TRUE(sudoShowsText(*view, QStringLiteral("O comando requer privilégios de administrador")));
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Digite sua senha do Linux"));
    EXPECT_FALSE(sudoShowsText(*view, QStringLiteral("Senha salva anteriormente")));
    QPushButton *authorize = sudoButton(*view, QStringLiteral("Autorizar"));
    ASSERT_NE(authorize, nullptr);
    EXPECT_FALSE(authorize->isEnabled());

    QTest::keyClick(field(), Qt::Key_Return); // nothing to submit yet
    EXPECT_TRUE(answers.empty());
    QTest::keyClicks(field(), QStringLiteral("pw "));
    EXPECT_TRUE(authorize->isEnabled());
}

TEST_F(SudoPrompt, ReturnAnswersTheTypedPasswordOnceAndCloses)
{
    open();
    QTest::keyClicks(field(), QStringLiteral("pw "));
    view->findChild<QCheckBox *>()->setChecked(true);
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(answers, (std::vector<SudoPasswordResponse>{{QStringLiteral("pw "), true}}));
    EXPECT_FALSE(view->isVisible());
    view->reject(); // a late close answers nothing more
    EXPECT_EQ(answers.size(), 1u);
}

// A sheet closed with Escape or the window button used to leave the agent waiting.
TEST_F(SudoPrompt, AnyCloseWithoutAnAnswerIsARefusal)
{
    // Escape goes to the dialog itself, not to a button, and still yields an answer: no password
    // and save set to false.
    open();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(answers, (std::vector<SudoPasswordResponse>{{std::nullopt, false}}));
    EXPECT_FALSE(view->isVisible());

    // The second opening adds a second answer, which is why the total is 2 and only the last entry
    // is compared.
    open();
    sudoButton(*view, QStringLiteral("Cancelar"))->click();
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers.back(), (SudoPasswordResponse{std::nullopt, false}));
}

TEST_F(SudoPrompt, SavedPasswordRowClearsTheStoredPassword)
{
    // The stored password is in place before the view is created, so the row is there from the
    // start.
    store.items.insert(kKey, QStringLiteral("old"));
    open();
    EXPECT_TRUE(sudoShowsText(*view, QStringLiteral("Senha salva anteriormente")));
    // Clearing removes the stored entry and hides the row, but the dialog stays open and
    // unanswered, so a password can still be typed.
    sudoButton(*view, QStringLiteral("Limpar senha salva"))->click();
    EXPECT_FALSE(store.items.contains(kKey));
    EXPECT_FALSE(sudoShowsText(*view, QStringLiteral("Senha salva anteriormente")));
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(answers.empty());
}

} // namespace
