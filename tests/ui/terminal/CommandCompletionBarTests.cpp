/*
 * Checks a bar that offers command completions as a row of chips, first as a plain mapping from
 * completions to chip data, then as a widget in a shown window. In the widget tests the current
 * line goes in with setLine, then the candidates with setCompletions, and the visible buttons are
 * read back from left to right. Picking a chip, by click or through acceptFirst, combines the
 * candidate with that line, emits the result and empties the bar. Dismissing empties it too, but
 * leaves the line alone and emits nothing.
 */
#include "ui/terminal/CommandCompletionBar.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;
using Kind = CommandCompletion::Kind;
using Replacement = CommandCompletion::Replacement;

namespace {

// Each call makes a fresh id, so two completions with equal values are still distinct entries.
// Leaving detail out gives nullopt, the case in which the chip's tooltip falls back to a word for
// its kind.
CommandCompletion completion(const QString &value, Kind kind, Replacement replacement, bool isDirectory = false,
                             std::optional<QString> detail = std::nullopt)
{
    return {QUuid::createUuid(), value, kind, isDirectory, replacement, 0, std::move(detail)};
}

TEST(CommandCompletionBarLogic, ChipsShowTheKindsIconAndTooltipAndMarkTheFirst)
{
    const QList<CommandCompletion> list{
        completion(u"src/"_s, Kind::path, Replacement::token, true),
        completion(u"main.c"_s, Kind::path, Replacement::token),
        completion(u"git checkout main"_s, Kind::history, Replacement::wholeLine),
        completion(u"gitk"_s, Kind::executable, Replacement::token),
        completion(u"main"_s, Kind::gitRef, Replacement::token),
        completion(u"npm run build"_s, Kind::packageScript, Replacement::wholeLine, false, u"vite build"_s),
    };
    // The last field depends on position alone: true at index 0, false afterwards. A path gets a
    // folder or a document icon according to isDirectory. The npm entry is the only one with a
    // detail, and "vite build" takes the place of the kind's word as its tooltip.
    const QList<CompletionChip> expected{
        {u"src/"_s, u"folder"_s, u"pasta"_s, true},
        {u"main.c"_s, u"doc"_s, u"arquivo"_s, false},
        {u"git checkout main"_s, u"clock.arrow.circlepath"_s, u"histórico"_s, false},
        {u"gitk"_s, u"terminal"_s, u"comando"_s, false},
        {u"main"_s, u"arrow.triangle.branch"_s, u"branch"_s, false},
        {u"npm run build"_s, u"shippingbox"_s, u"vite build"_s, false},
    };
    EXPECT_EQ(CommandCompletionBarLogic::chips(list), expected);
    EXPECT_TRUE(CommandCompletionBarLogic::chips({}).isEmpty());
}

class BarWidget : public ::testing::Test {
protected:
    QWidget window;
    CommandCompletionBar *bar = nullptr;

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        bar = new CommandCompletionBar(&window);
        layout->addWidget(bar);
        // The stretch takes the spare height of the 120-pixel window, so the bar isn't spread over
        // it and its height can be compared with kHeight.
        layout->addStretch(1);
        window.resize(300, 120);
        window.show();
    }
    // Gives the chip buttons in screen order. findChildren also returns hidden children and
    // promises no left-to-right order, hence the visibility filter and the sort by x; without them
    // an index such as shown[2] could mean another chip.
    QList<QAbstractButton *> chips() const
    {
        QList<QAbstractButton *> out;
        for (QAbstractButton *b : bar->findChildren<QAbstractButton *>(u"completionChip"_s)) {
            if (b->isVisibleTo(bar))
                out << b;
        }
        std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        return out;
    }
};

TEST_F(BarWidget, HiddenWithoutCompletionsAndAPickRewritesTheLine)
{
    EXPECT_FALSE(bar->isVisible());
    // The line has to be known before a pick, because a token replacement keeps everything before
    // the last word.
    bar->setLine(u"git checkout ma"_s);
    bar->setCompletions({completion(u"git checkout main"_s, Kind::history, Replacement::wholeLine),
                         completion(u"main"_s, Kind::gitRef, Replacement::token),
                         completion(u"mainline"_s, Kind::gitRef, Replacement::token)});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), CommandCompletionBar::kHeight);
    QList<QAbstractButton *> shown = chips();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0]->text(), u"git checkout main"_s);
    EXPECT_EQ(shown[2]->toolTip(), u"branch"_s);

    QSignalSpy applied(bar, &CommandCompletionBar::completionApplied);
    // The third chip replaces only the token: "git checkout ma" loses "ma" and gains "mainline".
    // Were it a wholeLine candidate, the result would be "mainline" alone.
    QTest::mouseClick(shown[2], Qt::LeftButton);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0][0].toString(), u"git checkout mainline"_s);
    EXPECT_FALSE(bar->isVisible()) << "a pick clears the list";
    EXPECT_FALSE(bar->acceptFirst()) << "Tab keeps its meaning with nothing shown";
    EXPECT_FALSE(bar->dismiss());
}

TEST_F(BarWidget, TabAcceptsTheFirstAndEscapeKeepsTheLine)
{
    bar->setLine(u"ls sr"_s);
    QList<CommandCompletion> six;
    // Produces src0/ to src5/, so the accepted value shows which candidate was taken.
    for (int i = 0; i < 6; ++i)
        six << completion(u"src%1/"_s.arg(i), Kind::path, Replacement::token, true);
    bar->setCompletions(six);
    const QList<CompletionChip> shownChips = bar->chips();
    EXPECT_EQ(std::count_if(shownChips.begin(), shownChips.end(), [](const auto &c) { return c.isPrimary; }), 1);
    EXPECT_TRUE(shownChips[0].isPrimary);
    // These are the actual buttons from the fixture's helper, while bar->chips() above returns the
    // data behind them.
    const QList<QAbstractButton *> buttons = chips();
    ASSERT_EQ(buttons.size(), 6);
    EXPECT_GT(buttons[0]->width(), buttons[1]->width()) << "the first chip carries the Tab badge";

    QSignalSpy applied(bar, &CommandCompletionBar::completionApplied);
    EXPECT_TRUE(bar->acceptFirst());
    // "sr" is the token being completed, so "ls sr" becomes "ls src0/".
    EXPECT_EQ(applied[0][0].toString(), u"ls src0/"_s);

    // Accepting emptied the bar, so the list is set again to give dismiss something to close. It
    // returns true here, and false when nothing is shown.
    bar->setCompletions(six);
    EXPECT_TRUE(bar->dismiss());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->line(), u"ls src0/"_s);
    EXPECT_EQ(applied.size(), 1);
}

} // namespace
