/*
 * Checks the pane tree as an immutable value: removing, replacing, changing a ratio and refreshing
 * ids give a new tree, which is compared with the untouched original. Further tests cover the JSON
 * form, from a full round trip through rejected input to the repair of repeated session ids.
 * Splits and panes both carry ids, and several tests depend on which of the two kinds an operation
 * accepts.
 */
#include "models/MosaicNode.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

QUuid sessionOf(const MosaicNode &pane) { return pane.content().sessionId; }

TEST(MosaicNode, GridListsPanesDepthFirstAndSkipsTheExplorerSession)
{
    const MosaicNode grid = MosaicNode::grid2x2(QStringLiteral("/home/u"));
    const QList<QUuid> panes = grid.allPaneIds();
    // Has to stop the test on a wrong size, because the indexed reads below would run past the
    // list.
    ASSERT_EQ(panes.size(), 4);
    EXPECT_EQ(panes[0], grid.first().first().id());  // top-left
    EXPECT_EQ(panes[1], grid.first().second().id()); // bottom-left
    EXPECT_EQ(panes[2], grid.second().first().id()); // top-right
    EXPECT_EQ(panes[3], grid.second().second().id()); // bottom-right: the explorer
    // Four panes give three sessions, since the explorer pane contributes none.
    EXPECT_EQ(grid.allTerminalSessionIds().size(), 3);
    EXPECT_FALSE(grid.second().second().content().isTerminal());
    EXPECT_EQ(MosaicNode::threePane(QStringLiteral("/")).paneCount(), 3);
}

TEST(MosaicNode, RemovingAPaneLetsItsSiblingTakeThePlaceOfTheSplit)
{
    const MosaicNode tree = MosaicNode::terminalAndExplorer(QStringLiteral("/tmp"));
    // Removing one side of the root leaves the other side as the whole tree, with its pane id and
    // session unchanged, so a running shell would keep its identity.
    const auto rest = tree.removingPane(tree.second().id());
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest->isPane());
    EXPECT_EQ(rest->id(), tree.first().id());
    EXPECT_EQ(sessionOf(*rest), sessionOf(tree.first()));

    const MosaicNode three = MosaicNode::threePane(QStringLiteral("/tmp"));
    // The middle pane sits in the nested split. That inner split disappears and the explorer moves
    // up into its place, while the root keeps its id and its 0.5 ratio.
    const auto two = three.removingPane(three.second().first().id());
    ASSERT_TRUE(two);
    EXPECT_EQ(two->id(), three.id());
    EXPECT_EQ(two->ratio(), 0.5);
    EXPECT_EQ(two->second().id(), three.second().second().id());

    const MosaicNode single = MosaicNode::pane(QUuid::createUuid(), PaneContent::explorer(QStringLiteral("/")));
    // Removing the last pane gives an empty optional, which callers must tell apart from an
    // unknown id, where the tree comes back equal to the original.
    EXPECT_FALSE(single.removingPane(single.id()));
    EXPECT_EQ(single.removingPane(QUuid::createUuid()), single);
}

TEST(MosaicNode, SplittingAPaneKeepsItsIdInTheDeeperTree)
{
    const MosaicNode other = MosaicNode::pane(QUuid::createUuid(), PaneContent::explorer(QStringLiteral("/")));
    const MosaicNode cols = MosaicNode::twoColumns({});
    // The replacement subtree contains the replaced pane itself, which is how a split is made: one
    // pane becomes a split of that pane and a new one. Two panes become three, and the old pane
    // stays first in depth-first order.
    const MosaicNode deeper = cols.replacingPane(cols.first().id(),
                                                 MosaicNode::split(QUuid::createUuid(), MosaicAxis::vertical, 0.5,
                                                                   cols.first(), other));
    EXPECT_EQ(deeper.paneCount(), 3);
    EXPECT_EQ(deeper.allPaneIds().first(), cols.first().id());
    EXPECT_EQ(cols.replacingPane(cols.id(), other), cols); // a split id is never replaced
}

// Equality used to compare only root ids, so a dragged divider looked unchanged.
TEST(MosaicNode, EqualityIsStructural)
{
    const MosaicNode tree = MosaicNode::twoColumns({});
    // A ratio belongs to a split, so the id of a pane, like an unknown id, changes nothing.
    EXPECT_EQ(tree.updatingRatio(tree.first().id(), 0.7), tree);
    EXPECT_EQ(tree.updatingRatio(QUuid::createUuid(), 0.7), tree);
    EXPECT_NE(tree.updatingRatio(tree.id(), 0.7), tree);
    EXPECT_EQ(tree.updatingRatio(tree.id(), 0.7).id(), tree.id());
}

TEST(MosaicNode, JsonRoundTripKeepsEveryIdAxisRatioAndFolder)
{
    const MosaicNode tree = MosaicNode::grid2x2(QStringLiteral("/home/u/proj"));
    const QByteArray json = QJsonDocument(tree.toJson()).toJson();
    const auto back = MosaicNode::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, tree);
    // Ids are written in upper case without braces; the round trip alone would not notice a change
    // of case, because QUuid parses either.
    EXPECT_TRUE(json.contains(tree.id().toString(QUuid::WithoutBraces).toUpper().toUtf8()));
}

struct BadTree {
    const char *name;
    const char *json;
};

class MosaicDecoding : public ::testing::TestWithParam<BadTree> {};

TEST_P(MosaicDecoding, RejectsMalformedTrees)
{
    // QJsonDocument turns a syntax error into an empty object, so the text of a case must be
    // well-formed JSON for the intended tree to reach fromJson.
    EXPECT_FALSE(MosaicNode::fromJson(QJsonDocument::fromJson(GetParam().json).object()));
}

// The last argument builds the test names from the name field. GoogleTest accepts letters, digits
// and underscores there, and the names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Json, MosaicDecoding,
    ::testing::Values(
        BadTree{"unknown_type", R"({"type":"leaf","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301"})"},
        BadTree{"bad_axis", R"({"type":"split","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","axis":"diagonal",
                "ratio":0.5,"first":{},"second":{}})"},
        BadTree{"ratio_as_text", R"({"type":"split","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                "axis":"vertical","ratio":"0.5","first":{},"second":{}})"},
        BadTree{"session_not_uuid", R"({"type":"pane","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                "content":{"type":"terminal","sessionId":"abc"}})"},
        BadTree{"explorer_without_directory", R"({"type":"pane","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                "content":{"type":"explorer"}})"}),
    [](const auto &info) { return std::string(info.param.name); });

// A hand-edited file could make two panes show one shell.
TEST(MosaicNode, DecodingGivesRepeatedSessionIdsFreshOnes)
{
    const char *json = R"({"type":"split","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","axis":"horizontal",
        "ratio":0.5,
        "first":{"type":"pane","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3302",
                 "content":{"type":"terminal","sessionId":"3F2504E0-4F89-11D3-9A0C-0305E82C33AA"}},
        "second":{"type":"pane","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3303",
                 "content":{"type":"terminal","sessionId":"3F2504E0-4F89-11D3-9A0C-0305E82C33AA"}}})";
    const auto tree = MosaicNode::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(tree);
    const QList<QUuid> sessions = tree->allTerminalSessionIds();
    // The first pane in depth-first order keeps the stored session id and the later duplicate
    // receives a new one.
    EXPECT_EQ(sessions[0], QUuid::fromString(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C33AA")));
    EXPECT_NE(sessions[0], sessions[1]);
}

TEST(MosaicNode, FreshIdsShareNothingWithTheOriginal)
{
    const MosaicNode tree = MosaicNode::threePane(QStringLiteral("/tmp"));
    const MosaicNode copy = tree.withFreshIds();
    EXPECT_EQ(copy.paneCount(), 3);
    // Pane ids and session ids are checked separately, as a copy that renewed just the pane ids
    // would still share its shells with the original.
    for (const QUuid &id : copy.allPaneIds())
        EXPECT_FALSE(tree.allPaneIds().contains(id));
    for (const QUuid &id : copy.allTerminalSessionIds())
        EXPECT_FALSE(tree.allTerminalSessionIds().contains(id));
}

} // namespace
