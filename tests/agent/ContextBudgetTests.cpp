#include "agent/ContextBudget.h"

#include "PromptTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

ContextItem item(const QString &text, int minutesAgo, ContextItem::Priority priority = ContextItem::Priority::normal,
                 ContextItem::Freshness freshness = ContextItem::Freshness::current,
                 ContextItem::Origin origin = ContextItem::Origin::tabContext)
{
    ContextItem i;
    i.text = text;
    i.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    i.priority = priority;
    i.freshness = freshness;
    i.origin = origin;
    return i;
}

QList<QUuid> ids(const QList<ContextItem> &items)
{
    QList<QUuid> out;
    for (const ContextItem &i : items)
        out.append(i.id);
    return out;
}

TEST(ContextBudget, EstimatesAQuarterTokenPerCharacterAndAtLeastOne)
{
    EXPECT_EQ(ContextBudget::estimatedTokens(item(u8("abc"), 0)), 1);
    EXPECT_EQ(ContextBudget::estimatedTokens(item(QString(4001, u'x'), 0)), 1000);
    EXPECT_EQ(ContextBudget::kRequestContextLimit * 4, 6000);
}

TEST(ContextBudget, ASmallerItemFurtherDownStillFitsAndTheResultIsInCreationOrder)
{
    const ContextItem a = item(QString(20000, u'a'), 1);
    const ContextItem b = item(QString(8000, u'b'), 5);
    const ContextItem c = item(QString(2000, u'c'), 9);
    const ContextBudget::Result r = ContextBudget::fit({b, c, a}, 6000);
    EXPECT_EQ(ids(r.included), (QList<QUuid>{c.id, a.id}));
    EXPECT_EQ(ids(r.excluded), QList<QUuid>{b.id});
    EXPECT_EQ(r.estimatedTokens, 5500);
}

TEST(ContextBudget, PriorityThenFreshnessThenNewnessDecideWhatFits)
{
    using P = ContextItem::Priority;
    using F = ContextItem::Freshness;
    const ContextItem essential = item(QString(2400, u'e'), 30, P::essential);
    const ContextItem directHigh = item(QString(2400, u'd'), 20, P::high, F::direct);
    const ContextItem cachedHigh = item(QString(2400, u'c'), 1, P::high, F::cached);
    const ContextItem low = item(u8("curto"), 0, P::low);
    const ContextBudget::Result r = ContextBudget::fit({low, cachedHigh, directHigh, essential}, 1201);
    EXPECT_EQ(ids(r.included), (QList<QUuid>{essential.id, directHigh.id, low.id}));
    EXPECT_EQ(ids(r.excluded), QList<QUuid>{cachedHigh.id});
}

TEST(ContextBudget, SecretItemsNeverReachThePromptAndNothingIsCut)
{
    ContextItem secret = item(u8("token"), 0, ContextItem::Priority::essential);
    secret.sensitivity = ContextItem::Sensitivity::secret;
    const ContextItem huge = item(QString(9000, u'x'), 0, ContextItem::Priority::essential);
    const ContextBudget::Result r = ContextBudget::fit({huge, secret}, 1500);
    EXPECT_TRUE(r.included.isEmpty());
    EXPECT_EQ(ids(r.excluded), (QList<QUuid>{secret.id, huge.id}));
    EXPECT_EQ(r.estimatedTokens, 0);
}

TEST(ContextBudget, RendersTitledBlocksAndLeavesWholeBlocksAlone)
{
    const ContextItem failed = item(u8("$ make\nexit 2"), 0, ContextItem::Priority::high, ContextItem::Freshness::direct,
                                    ContextItem::Origin::terminalBlock);
    const ContextItem roster = item(u8("=== ABAS ABERTAS (contexto global) ===\n• [git] repo"), 0,
                                    ContextItem::Priority::normal, ContextItem::Freshness::current,
                                    ContextItem::Origin::workspace);
    EXPECT_EQ(ContextBudget::render({failed, roster}),
              u8("=== BLOCK DO TERMINAL (observado agora) ===\n$ make\nexit 2\n\n=== ABAS ABERTAS (contexto global) "
                 "===\n• [git] repo"));
    EXPECT_EQ(ContextBudget::render({}), QString());
}

TEST(ContextItem, JsonCarriesTheRawValues)
{
    ContextItem i = item(u8("x"), 0, ContextItem::Priority::high, ContextItem::Freshness::cached,
                         ContextItem::Origin::capability);
    const QJsonObject json = i.toJson();
    EXPECT_EQ(json.value(u"origin").toString(), u8("capability"));
    EXPECT_EQ(json.value(u"priority").toInt(), 2);
    EXPECT_EQ(json.value(u"freshness").toInt(), 1);
    EXPECT_EQ(json.value(u"sensitivity").toString(), u8("normal"));
    QJsonObject wrong = json;
    wrong.insert(u8("origin"), u8("Capability"));
    EXPECT_EQ(ContextItem::fromJson(wrong), std::nullopt);
    const std::optional<ContextItem> back = ContextItem::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), json);
}

} // namespace
