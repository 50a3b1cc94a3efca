// The in-app inbox: keyed posting, newest-first order, what needs action, and the
// outside agents' entries.
#include "app/AgentNotificationCenter.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

using Kind = AgentNotification::Kind;
using Status = AgentNotificationCenter::ExternalAgentReport::Status;

// Checks the notification inbox through its list and its changed signal: order, replacement by id,
// dismissal, and the entries made for tabs and outside agents. The center gets a clock that stands
// still, and entry() places notifications at chosen offsets from it, so the order depends only on
// the test's numbers. ids() reduces the list to its order for comparison.
class Inbox : public ::testing::Test {
protected:
    // Declared before the center, whose clock callback reads this member through the captured
    // this.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    AgentNotificationCenter center{[this] { return now; }};

    // The id also serves as the title, so a test can tell a replaced entry by its new title. Each
    // entry gets a fresh agent id as its source.
    AgentNotification entry(const QString &id, Kind kind, int secondsAfter)
    {
        return {id, kind, AgentNotification::Source::nativeAgent(QUuid::createUuid()), id, std::nullopt,
                now.addSecs(secondsAfter)};
    }
    QStringList ids() const
    {
        QStringList list;
        for (const AgentNotification &n : center.notifications())
            list << n.id;
        return list;
    }
};

TEST_F(Inbox, PostingReplacesByIdAndKeepsNewestFirstWithStableTies)
{
    QSignalSpy changed(&center, &AgentNotificationCenter::changed);
    center.post(entry(u"a"_s, Kind::suggestion, 0));
    center.post(entry(u"b"_s, Kind::approvalPending, 0)); // same time: after "a"
    center.post(entry(u"c"_s, Kind::failed, 5));
    EXPECT_EQ(ids(), (QStringList{u"c"_s, u"a"_s, u"b"_s}));

    // Posting "a" again at +10 replaces the entry from +0 and moves it ahead of "c" at +5. The
    // list stays at three entries.
    AgentNotification again = entry(u"a"_s, Kind::reviewReady, 10);
    again.title = u"de novo"_s;
    center.post(again);
    EXPECT_EQ(ids(), (QStringList{u"a"_s, u"c"_s, u"b"_s}));
    EXPECT_EQ(center.notifications().first().title, u"de novo"_s);
    EXPECT_EQ(center.notifications().first().kind, Kind::reviewReady);
    // Four posts give four signals, so a replacement is announced once and not as a removal plus
    // an insertion.
    EXPECT_EQ(changed.size(), 4);
}

TEST_F(Inbox, PendingCountsActionKindsAndDismissingKeepsThemInOrder)
{
    center.post(entry(u"approval"_s, Kind::approvalPending, 4));
    center.post(entry(u"failed"_s, Kind::failed, 3));
    center.post(entry(u"review"_s, Kind::reviewReady, 2));
    center.post(entry(u"suggestion"_s, Kind::suggestion, 1));
    // Approval and review wait for the user and are counted; the failure and the suggestion are
    // informational and can be dismissed together.
    EXPECT_EQ(center.pendingCount(), 2);
    EXPECT_TRUE(center.hasInformational());

    center.dismissInformational();
    EXPECT_EQ(ids(), (QStringList{u"approval"_s, u"review"_s}));
    // The spy starts after the first dismissal so that it sees only the second, which has nothing
    // to remove and must stay silent.
    QSignalSpy changed(&center, &AgentNotificationCenter::changed);
    center.dismissInformational(); // only action entries: nothing changes
    EXPECT_EQ(changed.size(), 0);
    EXPECT_FALSE(center.hasInformational());
}

TEST_F(Inbox, TabEntriesCarryTheirIdsAndTexts)
{
    // Given in lower case with braces, while the entry ids below carry it in upper case without
    // them. The fixed value allows the exact id text to be checked.
    const QUuid tab = QUuid::fromString(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s);
    center.postApprovalPending(tab, u"Plano"_s);
    center.postReviewReady(tab, u"Revisão"_s);
    ASSERT_EQ(center.notifications().size(), 2);
    // Looks an entry up by id, so the test does not depend on the order of the two. A miss returns
    // an empty entry, and the expectations then fail on its fields.
    const auto find = [&](const QString &id) {
        for (const auto &n : center.notifications())
            if (n.id == id)
                return n;
        return AgentNotification{};
    };
    const AgentNotification approval = find(u"approval:0F8FAD5B-D9CB-469F-A165-70867728950E"_s);
    EXPECT_EQ(approval.kind, Kind::approvalPending);
    EXPECT_EQ(approval.detail, u"O plano está esperando sua aprovação."_s);
    EXPECT_EQ(approval.source.label(), u"Agente"_s);
    EXPECT_EQ(find(u"review:0F8FAD5B-D9CB-469F-A165-70867728950E"_s).detail,
              u"O agente mudou arquivos. Revise o diff antes de seguir."_s);
    // approvalId() must build the same key as postApprovalPending() did; only the approval goes
    // and the review stays.
    center.remove(AgentNotificationCenter::approvalId(tab));
    EXPECT_EQ(center.notifications().size(), 1);
}

TEST_F(Inbox, OutsideAgentsComeAndGoWithTheirStatus)
{
    const QUuid agent = QUuid::createUuid();
    AgentNotificationCenter::ExternalAgentReport report{agent, AgentNotification::ExternalAgentKind::claudeCode,
                                                        Status::needsInput, std::nullopt};
    center.postExternalAgentStatus(report);
    ASSERT_EQ(center.notifications().size(), 1);
    EXPECT_EQ(center.notifications()[0].title, u"Claude Code está esperando você"_s);
    EXPECT_EQ(center.notifications()[0].kind, Kind::approvalPending);
    EXPECT_FALSE(center.notifications()[0].detail.has_value());

    // A working agent needs no attention, so this status withdraws the agent's earlier entry
    // instead of posting one.
    report.status = Status::working;
    center.postExternalAgentStatus(report);
    EXPECT_TRUE(center.notifications().isEmpty());
    center.postExternalAgentStatus(report); // withdrawing what is not there changes nothing

    report.kind = AgentNotification::ExternalAgentKind::geminiCLI;
    report.status = Status::failed;
    // The branch becomes the detail text; without one, as in the first report, the entry has no
    // detail.
    report.branch = u"feature/x"_s;
    center.postExternalAgentStatus(report);
    ASSERT_EQ(center.notifications().size(), 1);
    EXPECT_EQ(center.notifications()[0].title, u"Gemini CLI está falhou"_s);
    EXPECT_EQ(center.notifications()[0].kind, Kind::failed);
    EXPECT_EQ(center.notifications()[0].detail, u"feature/x"_s);
    EXPECT_EQ(center.notifications()[0].source.label(), u"Gemini CLI"_s);
}

} // namespace
} // namespace orv::test
