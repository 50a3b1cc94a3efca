/*
 * Checks how a question is recognised at the end of terminal output, and how the state that holds
 * a pending question reports its changes. The first part is a table: each case passes raw output
 * to the detector and compares the result with the expected question, or with none. The second
 * part records a snapshot at each change signal and compares the record with the calls made, also
 * when they come from another thread. A last test covers equality of session logs.
 */
#include "terminal/InteractiveControlState.h"
#include "terminal/InteractivePromptDetector.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/RisingClock.h"

using namespace orv;

namespace {

struct PromptCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string_view name;
    QString output;
    // Without surrounding blanks or line ends; nullopt means that the output must not count as a
    // prompt.
    std::optional<QString> question;
};

class PromptDetector : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptDetector, FindsTheQuestionOnTheLastNonBlankLine)
{
    EXPECT_EQ(InteractivePromptDetector::question(GetParam().output), GetParam().question);
}

// 10 + 2 + 398 = 410 characters, while the expected question is the last 400: the ten z fall
// outside the window and the text seen starts at "? ". In the table's last case the line has 502
// characters, so its leading "? " is cut off and the remaining b's are no question.
const QString longTail = QString(10, u'z') + QStringLiteral("? ") + QString(398, u'a');

INSTANTIATE_TEST_SUITE_P(
    InteractivePromptDetector, PromptDetector,
    ::testing::Values(
        PromptCase{"continue_with_trailing_space", QStringLiteral("step 1\nContinue? "), QStringLiteral("Continue?")},
        PromptCase{"password_before_empty_lines", QStringLiteral("Password:\n\n"), QStringLiteral("Password:")},
        PromptCase{"sudo_password_line_whole", QStringLiteral("[sudo] password for ana: "),
                   QStringLiteral("[sudo] password for ana:")},
        PromptCase{"passphrase", QStringLiteral("Enter passphrase for key '/home/a/.ssh/id': "),
                   QStringLiteral("Enter passphrase for key '/home/a/.ssh/id':")},
        PromptCase{"python_prompt_needs_its_space", QStringLiteral("Python 3\n>>> "), QStringLiteral(">>>")},
        PromptCase{"python_prompt_without_space", QStringLiteral(">>>"), std::nullopt},
        PromptCase{"continuation_prompt", QStringLiteral("... "), QStringLiteral("...")},
        PromptCase{"apt_confirmation_whole", QStringLiteral("Do you want to continue? [Y/n]"),
                   QStringLiteral("Do you want to continue? [Y/n]")},
        PromptCase{"yes_no_with_colon", QStringLiteral("Delete it (yes/no): "), QStringLiteral("Delete it (yes/no):")},
        PromptCase{"press_any_key", QStringLiteral("Press any key to continue"),
                   QStringLiteral("Press any key to continue")},
        PromptCase{"enter_a_value", QStringLiteral("Enter a value: "), QStringLiteral("Enter a value:")},
        PromptCase{"wizard_question", QStringLiteral("? Select a framework › React"),
                   QStringLiteral("? Select a framework › React")},
        PromptCase{"question_followed_by_output", QStringLiteral("Are you sure?\ndone"), std::nullopt},
        PromptCase{"crlf_line_ends", QStringLiteral("a\r\nProceed? \r\n"), QStringLiteral("Proceed?")},
        PromptCase{"only_blanks", QStringLiteral("  \n\t\r\n "), std::nullopt},
        PromptCase{"ordinary_output", QStringLiteral("total 4\nfile.txt\n"), std::nullopt},
        PromptCase{"long_line_seen_from_its_window", longTail, QStringLiteral("? ") + QString(398, u'a')},
        PromptCase{"anchored_start_outside_the_window", QStringLiteral("? ") + QString(500, u'b'), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Each value of the pending prompt as views saw it, one per `changed`.
struct Observed {
    std::optional<QString> question;
    bool userTookOver;
    bool operator==(const Observed &) const = default;
};

class ControlState : public ::testing::Test {
protected:
    InteractiveControlState state{InteractiveSessionPolicy{45, 60, false}, nullptr, test::risingUtcClock()};
    std::vector<Observed> seen;

    void SetUp() override
    {
        // Connected without a context object, the lambda runs in whichever thread emits the
        // signal. A change applied on a worker would therefore show up in the record at once.
        QObject::connect(&state, &InteractiveControlState::changed, [this] {
            const auto pending = state.pendingInput();
            seen.push_back({pending ? std::optional(pending->question) : std::nullopt, state.userTookOver()});
        });
    }
};

TEST_F(ControlState, RepeatedPromptKeepsItsIdentity)
{
    state.noteWaitingForInput(QStringLiteral("apt install x"), QStringLiteral("Continue? [Y/n]"));
    const QUuid first = state.pendingInput()->id;
    // The same command with the same question is no new prompt: the id stays and no second change
    // is signalled, so the record still has one entry.
    state.noteWaitingForInput(QStringLiteral("apt install x"), QStringLiteral("Continue? [Y/n]"));
    EXPECT_EQ(state.pendingInput()->id, first);
    EXPECT_EQ(seen.size(), 1u);

    state.noteWaitingForInput(QStringLiteral("apt install x"), QStringLiteral("Password:"));
    EXPECT_NE(state.pendingInput()->id, first);
    EXPECT_EQ(state.pendingInput()->question, QStringLiteral("Password:"));
}

TEST_F(ControlState, ClearingAndReturningAlwaysPublish)
{
    // Read before the calls below, so that returning control can be shown to move the time of last
    // output forward.
    const QDateTime created = state.lastOutputAt();
    state.clearPendingInput();
    EXPECT_EQ(state.pendingInput(), std::nullopt);
    state.returnControlToAgent();
    EXPECT_FALSE(state.userTookOver());
    EXPECT_GT(state.lastOutputAt(), created);
    // Nothing was pending and the user had not taken over, yet each of the two calls signals a
    // change.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(state.policy(), (InteractiveSessionPolicy{45, 60, false}));
}

// The agent reports from its worker; views must see the calls applied on their own
// thread and in the order they were made.
TEST_F(ControlState, CallsFromAWorkerArriveInOrderOnTheOwningThread)
{
    std::unique_ptr<QThread> worker(QThread::create([this] {
        state.noteWaitingForInput(QStringLiteral("cmd"), QStringLiteral("a?"));
        state.clearPendingInput();
        state.noteWaitingForInput(QStringLiteral("cmd"), QStringLiteral("b?"));
        state.takeOver();
    }));
    worker->start();
    // This blocks the owning thread without running its event loop, so the worker's four calls are
    // still queued when it returns.
    worker->wait();
    EXPECT_TRUE(seen.empty()); // nothing applied off the owning thread
    // Delivers the queued calls in the order they were posted, each with its own change signal.
    QCoreApplication::processEvents();
    // Clearing removes "a?" before "b?" arrives, and taking over changes only the flag: "b?" stays
    // pending in the fourth snapshot.
    EXPECT_EQ(seen, (std::vector<Observed>{{QStringLiteral("a?"), false},
                                           {std::nullopt, false},
                                           {QStringLiteral("b?"), false},
                                           {QStringLiteral("b?"), true}}));
}

TEST(InteractiveSessionLog, ComparesDescriptionsOnly)
{
    // The entries differ only in time, 1 s against 2 s after the epoch, and still compare equal.
    // The entry appended later makes the logs differ in length and so unequal.
    InteractiveSessionLog a{{{QDateTime::fromSecsSinceEpoch(1), QStringLiteral("typed q")}}};
    InteractiveSessionLog b{{{QDateTime::fromSecsSinceEpoch(2), QStringLiteral("typed q")}}};
    EXPECT_EQ(a, b);
    b.entries.append({QDateTime(), QStringLiteral("pressed Enter")});
    EXPECT_NE(a, b);
}

} // namespace
