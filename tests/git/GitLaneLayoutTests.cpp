/*
 * Checks how a commit list, children before parents, is turned into graph lanes and connecting
 * lines. Each case feeds hashes and parent links to the layout engine and compares the lane of
 * each commit, the edges in their exact order and the number of lanes used. Colours are translated
 * back to palette positions so that cases can state them as plain numbers. A separate test covers
 * the lane limit.
 */
#include "git/GitGraphLayoutEngine.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

struct Row {
    QString hash;
    QStringList parents;
};

struct Edge {
    int fromLane, toLane, fromRow, toRow, colorLane;
    bool isMerge;
    bool operator==(const Edge &) const = default;
};

void PrintTo(const Edge &e, std::ostream *os)
{
    *os << "{" << e.fromLane << "->" << e.toLane << " rows " << e.fromRow << "->" << e.toRow << " colour "
        << e.colorLane << (e.isMerge ? " merge" : "") << "}";
}

struct LaneCase {
    // Becomes the suffix of the test name, so GoogleTest requires it to be unique and made of
    // letters, digits and underscores.
    std::string_view name;
    QList<Row> rows;
    QList<int> lanes;
    QList<Edge> edges;
    int maxLaneCount;
};

// Finds a colour's place in the eight-entry palette, or -1 for a colour outside it, which then
// matches no expected edge.
int colorLaneOf(const GitLaneColor &color)
{
    const auto &colors = GitGraphLine::laneColors();
    for (int i = 0; i < 8; ++i) {
        if (colors[size_t(i)] == color)
            return i;
    }
    return -1;
}

class LaneLayout : public ::testing::TestWithParam<LaneCase> {};

} // namespace

TEST_P(LaneLayout, GivesTheExpectedLanesAndEdges)
{
    QList<GitCommit> commits;
    for (const Row &row : GetParam().rows) {
        GitCommit commit;
        commit.id = row.hash;
        commit.parentHashes = row.parents;
        // A value no case expects, so a commit the engine failed to place would show up.
        commit.lane = 99;
        commits.append(commit);
    }
    const auto result = GitGraphLayoutEngine(10).layout(commits);
    QList<int> lanes;
    for (const GitCommit &commit : result.commits)
        lanes.append(commit.lane);
    QList<Edge> edges;
    for (const GitGraphLine &line : result.lines)
        edges.append({line.fromLane, line.toLane, line.fromRow, line.toRow, colorLaneOf(line.color), line.isMerge});
    EXPECT_EQ(lanes, GetParam().lanes);
    EXPECT_EQ(edges, GetParam().edges);
    EXPECT_EQ(result.maxLaneCount, GetParam().maxLaneCount);
}

// In the merge case M keeps lane 0 for A and opens lane 1 for B. B leaves lane 1 waiting for O, so
// A's edge crosses from 0 to 1 and O lands in lane 1. Merge edges take the colour of the lane they
// enter, the others that of the lane they leave. In the unloaded case lane 0 stays reserved for
// gone, so q reuses lane 1 once the root p has freed it.
INSTANTIATE_TEST_SUITE_P(
    Graph, LaneLayout,
    ::testing::Values(
        LaneCase{"empty_list", {}, {}, {}, 0},
        LaneCase{"straight_history_stays_in_lane_zero",
                 {{"c", {"b"}}, {"b", {"a"}}, {"a", {}}},
                 {0, 0, 0},
                 {{0, 0, 0, 1, 0, false}, {0, 0, 1, 2, 0, false}},
                 1},
        LaneCase{"merge_joins_the_lane_waiting_for_the_shared_parent",
                 {{"M", {"A", "B"}}, {"B", {"O"}}, {"A", {"O"}}, {"O", {}}},
                 {0, 1, 0, 1},
                 {{0, 0, 0, 2, 0, false}, {0, 1, 0, 1, 1, true}, {1, 1, 1, 3, 1, false}, {0, 1, 2, 3, 0, false}},
                 2},
        LaneCase{"a_root_frees_its_lane_for_the_next_commit",
                 {{"x", {}}, {"y", {}}},
                 {0, 0},
                 {},
                 1},
        LaneCase{"an_unloaded_first_parent_keeps_the_lane_busy",
                 {{"m", {"gone", "p"}}, {"p", {}}, {"q", {}}},
                 {0, 1, 1},
                 {{0, 1, 0, 1, 1, true}},
                 2},
        LaneCase{"octopus_opens_a_lane_per_further_parent",
                 {{"o", {"p0", "p1", "p2", "p3"}}, {"p3", {}}, {"p2", {}}, {"p1", {}}, {"p0", {}}},
                 {0, 3, 2, 1, 0},
                 {{0, 0, 0, 4, 0, false}, {0, 1, 0, 3, 1, true}, {0, 2, 0, 2, 2, true}, {0, 3, 0, 1, 3, true}},
                 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LaneLayoutLimits, ElevenWaitingBranchesShareTheLastLane)
{
    // Eleven tips whose parents are not loaded: each keeps its lane busy, so the
    // eleventh takes over lane 9.
    QList<GitCommit> commits;
    // Tips 0 to 9 fill lanes 0 to 9; tip 10 finds none free and is clamped to 9, so the count
    // stays at 10.
    for (int i = 0; i < 11; ++i) {
        GitCommit commit;
        commit.id = QStringLiteral("tip%1").arg(i);
        commit.parentHashes = {QStringLiteral("unloaded%1").arg(i)};
        commits.append(commit);
    }
    const auto result = GitGraphLayoutEngine(10).layout(commits);
    EXPECT_EQ(result.commits[9].lane, 9);
    EXPECT_EQ(result.commits[10].lane, 9);
    EXPECT_EQ(result.maxLaneCount, 10);
    EXPECT_EQ(GitGraphLine::laneColors()[13 % 8], GitGraphLine::laneColors()[5]);
}
