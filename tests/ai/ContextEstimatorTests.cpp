/*
 * Pins the arithmetic that decides how much of a conversation fits into a model's context window.
 * Text is turned into tokens, each kind of content adds a fixed frame on top, and the fit compares
 * the sum with what the window leaves after reserved output, system prompt and margin. Most fit
 * cases come in pairs one token apart, so changing any frame size or rounding rule breaks them.
 * The helpers build turns of a known cost and compare results by turn id. Display formatting and
 * the warning range are checked at the end.
 */
#include "ai/ContextEstimator.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <string_view>

using namespace orv;
namespace ce = orv::ContextEstimator;

namespace {

// Only the message is filled in, so a turn costs its message tokens plus 40. The fresh id keeps
// turns with equal text distinguishable.
ConversationTurn turn(QString userMessage)
{
    ConversationTurn t;
    t.id = QUuid::createUuid();
    t.timestamp = QDateTime::currentDateTimeUtc();
    t.userMessage = std::move(userMessage);
    return t;
}

// A text of exactly that many tokens: ceil(characters / 3.8) == n.
QString ofTokens(int n)
{
    // Dropping the fraction is harmless, since losing less than one character lowers the quotient
    // by less than 0.27 and the ceiling restores n. For n = 1 this gives 3 characters, and 3 / 3.8
    // = 0.79 rounds up to 1.
    return QString(int(n * 3.8), u'x');
}

QList<QUuid> ids(const QList<ConversationTurn> &turns)
{
    QList<QUuid> out;
    for (const ConversationTurn &t : turns)
        out.append(t.id);
    return out;
}

TEST(ContextEstimator, TokensCountUserPerceivedCharacters)
{
    EXPECT_EQ(ce::tokens(QString()), 0);
    EXPECT_EQ(ce::tokens(QStringLiteral("a")), 1);
    EXPECT_EQ(ce::tokens(QString(38, u'a')), 10);
    EXPECT_EQ(ce::tokens(QString(39, u'a')), 11);
    // Shows that whole characters are counted and not UTF-16 units: the 38 emoji are 190 units,
    // which would come to 50 tokens instead of 10.
    QString emoji;
    for (int i = 0; i < 38; ++i)
        emoji += QStringLiteral("\U0001F469\u200D\U0001F4BB"); // one character of five code units
    EXPECT_EQ(ce::tokens(emoji), 10);
    EXPECT_EQ(ce::tokens(ofTokens(3310)), 3310);
}

TEST(ContextEstimator, FramesOfRequestsTurnsAndAttachments)
{
    EXPECT_EQ(ce::priorRequestTokens({}), 0);
    // An empty request still costs its frames: 90 once for the block and 12 for the request.
    EXPECT_EQ(ce::priorRequestTokens({PriorRequest{}}), 102);
    EXPECT_EQ(ce::conversationTokens({}), 0);
    // Likewise 60 once for the conversation and 40 for each turn.
    EXPECT_EQ(ce::conversationTokens({ConversationTurn{}}), 100);

    ConversationTurn full = turn(QString(38, u'u'));
    full.planTitle = QStringLiteral("t");
    full.summary = QString(39, u's');
    full.stepBriefs = {{QStringLiteral("ls"), 1, QString(38, u'o'), QStringLiteral("e")}};
    full.succeeded = true;
    // 60 + (10 + 1 + 11 + step 1 + 10 + 1) + 40; exit code and flags are not counted.
    EXPECT_EQ(ce::conversationTokens({full}), 134);

    FileAttachment longText{QStringLiteral("log.txt"), FileAttachment::AttachmentType::text, QString(20000, u'a'), {}, 20000};
    // Text beyond 15000 characters is cut, and the appended notice, which gives the full length,
    // is counted as well. The 60 added below is the frame of one attachment.
    const QString cut = QString(15000, u'a') + QStringLiteral("\n\n[... conteúdo truncado — 20000 caracteres total ...]");
    EXPECT_EQ(ce::attachmentTokens({longText}), ce::tokens(cut) + 60);

    FileAttachment empty{QStringLiteral("empty.md"), FileAttachment::AttachmentType::markdown, {}, {}, 0};
    EXPECT_EQ(ce::attachmentTokens({empty}), 60);

    FileAttachment image{QStringLiteral("a.png"), FileAttachment::AttachmentType::image, {}, QStringLiteral("/tmp/a.png"), 10};
    FileAttachment image2 = image;
    image2.fileName = QStringLiteral("b.png");
    // Each image costs a flat 1200 and the markdown file adds nothing here. The full attachment
    // cost then adds two frames of 60 and the tokens of whatever text stands in for each image.
    EXPECT_EQ(ce::imageTokens({image, image2, empty}), 2400);
    EXPECT_EQ(ce::attachmentTokens({image, image2}),
              ce::tokens(image.truncatedContent()) + ce::tokens(image2.truncatedContent()) + 120 + 2400);
}

TEST(ContextEstimator, FitKeepsWhatTheBudgetAllowsAndAlwaysTheNewestTurn)
{
    // Window 8000, a shell tab's system prompt: reserved 2000, prompt 1900, margin 640, so the budget is 3460.
    // Two turns cost 60 + 2 x 40 + their message tokens.
    const ConversationTurn newest = turn(ofTokens(10));
    // Lands exactly on the budget: 60 + 2 x 40 + 3310 + 10 = 3460. With 3311 below, the total is
    // 3461 and the oldest turn goes.
    const auto fits = ce::fitToBudget({turn(ofTokens(3310)), newest}, 8000, 1900, 0, std::nullopt);
    EXPECT_EQ(fits.kept.size(), 2);
    EXPECT_TRUE(fits.dropped.isEmpty());

    const ConversationTurn oldest = turn(ofTokens(3311));
    const auto over = ce::fitToBudget({oldest, newest}, 8000, 1900, 0, std::nullopt);
    EXPECT_EQ(ids(over.kept), QList<QUuid>{newest.id});
    EXPECT_EQ(ids(over.dropped), QList<QUuid>{oldest.id});

    // Other tokens and project rules (their tokens + 80) come off the same budget.
    const auto others = ce::fitToBudget({turn(ofTokens(3300)), newest}, 8000, 1900, 11, std::nullopt);
    EXPECT_EQ(others.kept.size(), 1);
    // Rules that are present but empty still cost their frame of 80: the turns need 3380 and 3460
    // - 80 leaves just that. One character of rules takes one token more and tips it over.
    const auto rules = ce::fitToBudget({turn(ofTokens(3230)), newest}, 8000, 1900, 0, QString());
    EXPECT_EQ(rules.kept.size(), 2);
    const auto moreRules = ce::fitToBudget({turn(ofTokens(3230)), newest}, 8000, 1900, 0, QStringLiteral("r"));
    EXPECT_EQ(moreRules.kept.size(), 1);
    // A kind without a system prompt estimate leaves 1900 more.
    EXPECT_EQ(ce::fitToBudget({oldest, newest}, 8000, 0, 0, std::nullopt).kept.size(), 2);
}

TEST(ContextEstimator, DroppedTurnsStillCostTheirShortForms)
{
    // Budget 3460. Without short forms the two newest (60 + 2 x (1500 + 40)) would fit
    // once the oldest is gone; its short form (90 + 12 + 1500 characters' worth)
    // pushes the middle turn out as well.
    const ConversationTurn a = turn(QString(20000, u'a'));
    const ConversationTurn b = turn(ofTokens(1500));
    const ConversationTurn c = turn(ofTokens(1500));
    // The short form of the oldest turn costs about 102 + 395 = 497, and 3140 + 497 exceeds 3460,
    // so the cost of dropped turns has to be recomputed after each drop.
    const auto fit = ce::fitToBudget({a, b, c}, 8000, 1900, 0, std::nullopt);
    EXPECT_EQ(ids(fit.kept), QList<QUuid>{c.id});
    EXPECT_EQ(ids(fit.dropped), (QList<QUuid>{a.id, b.id}));

    // Ample room: nothing dropped.
    EXPECT_TRUE(ce::fitToBudget({a, b, c}, 400000, 1900, 0, std::nullopt).dropped.isEmpty());
}

TEST(ContextEstimator, EdgesOfTheFit)
{
    EXPECT_TRUE(ce::fitToBudget({}, 8000, 1700, 0, std::nullopt).kept.isEmpty());

    const ConversationTurn huge = turn(QString(500000, u'h'));
    // At 500000 characters this turn is far over budget, yet the newest turn is kept whatever it
    // costs, and nothing is reported as dropped.
    const auto alone = ce::fitToBudget({huge}, 8000, 1900, 0, std::nullopt);
    EXPECT_EQ(ids(alone.kept), QList<QUuid>{huge.id});
    EXPECT_TRUE(alone.dropped.isEmpty());

    QList<ConversationTurn> history;
    for (int i = 0; i < 20; ++i)
        history.append(turn(ofTokens(500)));
    // The system prompt alone exceeds this window, so no budget is left. The 19 older turns go and
    // must be returned in their original order.
    const auto squeezed = ce::fitToBudget(history, 100, 1900, 0, std::nullopt);
    EXPECT_EQ(ids(squeezed.kept), QList<QUuid>{history.last().id});
    EXPECT_EQ(ids(squeezed.dropped), ids(history.first(19)));
}

struct FormatCase {
    qint64 count;
    const char *text;
};

TEST(ContextEstimator, FormatsTokenCounts)
{
    // The unit follows the raw count, not the rounded one, so 999999 stays "1000K". One decimal is
    // shown below 10000, which makes 9999 "10.0K", and none from there up to a million, where
    // 12500 rounds up to "13K".
    for (const FormatCase &c : {FormatCase{-5, "-5"}, FormatCase{950, "950"}, FormatCase{999, "999"},
                                FormatCase{1000, "1.0K"}, FormatCase{1234, "1.2K"}, FormatCase{9999, "10.0K"},
                                FormatCase{10000, "10K"}, FormatCase{12345, "12K"}, FormatCase{12500, "13K"},
                                FormatCase{999999, "1000K"}, FormatCase{1000000, "1.0M"}, FormatCase{1500000, "1.5M"}})
        EXPECT_EQ(ce::formatTokens(c.count), QString::fromLatin1(c.text)) << c.count;
}

TEST(ContextEstimator, WarningBetweenSeventyAndNinetyPercent)
{
    ce::Breakdown b;
    b.systemPromptTokens = 70;
    EXPECT_FALSE(b.isWarning()); // no window
    // The lower bound is inclusive: 70 of 100 already warns.
    b.contextWindow = 100;
    EXPECT_TRUE(b.isWarning());
    b.reservedOutputTokens = 20; // 90 %: beyond warning
    EXPECT_FALSE(b.isWarning());
    b.reservedOutputTokens = 0;
    b.systemPromptTokens = 69;
    EXPECT_FALSE(b.isWarning());
    // Input counts towards the same sum: 69 + 20 = 89 is inside the range again.
    b.userInputTokens = 20;
    EXPECT_TRUE(b.isWarning());
}

} // namespace
