// What a view draws from: a TerminalFrame brought up to date after each feed holds
// the screen's cells, and says which rows and columns changed.
#include "terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

void expectFrameMatchesScreen(const TerminalFrame &frame, const TerminalScreen &screen, const std::string &where)
{
    ASSERT_EQ(frame.grid, screen.gridSize()) << where;
    for (int r = 0; r < screen.rows(); ++r) {
        for (int c = 0; c < screen.columns(); ++c) {
            ASSERT_TRUE(frame.rows[size_t(r)][size_t(c)] == screen.cell(r, c))
                << where << ": row " << r << ", column " << c;
        }
    }
    ASSERT_EQ(frame.cursor, screen.cursor()) << where;
}

// A frame copies only the changed columns of a row; a span drawn too narrow would
// leave stale cells on screen, so a frame kept up to date must always equal the screen.
TEST(TerminalFrame, AFrameKeptUpToDateAlwaysHoldsTheScreen)
{
    // Writes and erases that change a few cells, and now and then something that
    // moves or redraws whole rows.
    const std::vector<QByteArray> small = {
        "abc", "x", "\xe4\xb8\xad", "\xe4\xb8\xad\xe4\xb8\xad", "\xf0\x9f\xa5\xb0", "e\xcc\x81", "\xcc\x81",
        "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[3X", "\x1b[2@", "\x1b[2P", "\x1b[1;31m", "\x1b[44m", "\x1b[m",
        "\x1b[3b", "\t", "\b", "\x1b(0qx\x1b(B", "\x1b[4hab\x1b[4l", "\x1b[?7lwxyz\x1b[?7h",
    };
    const std::vector<QByteArray> large = {
        "\r\n", "\x1b[L", "\x1b[M", "\x1b[S", "\x1bM", "\x1b[J", "\x1b[?1049h", "\x1b[?1049l", "\x1b[2;5r", "\x1b[r", "\x1b#8",
    };
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        TerminalScreen screen({20, 6});
        TerminalFrame frame;
        screen.updateFrame(frame);
        for (int step = 0; step < 2000; ++step) {
            QByteArray bytes = "\x1b[" + QByteArray::number(1 + int(rng() % 7)) + ';'
                               + QByteArray::number(1 + int(rng() % 22)) + 'H';
            for (int k = int(rng() % 3); k >= 0; --k)
                bytes += rng() % 12 == 0 ? large[rng() % large.size()] : small[rng() % small.size()];
            screen.feed(bytes);
            if (step % 97 == 96)
                screen.resize(16 + int(rng() % 8), 4 + int(rng() % 4));
            // Now and then two feeds go into one frame, as during a flood.
            if (rng() % 3 == 0)
                continue;
            screen.updateFrame(frame);
            expectFrameMatchesScreen(frame, screen, "seed " + std::to_string(seed) + ", step " + std::to_string(step));
        }
    }
}

// Which cells a frame update reports as changed: a view repaints only those.
struct SpanCase {
    std::string_view name;
    QByteArray before; // fed, then a frame taken
    QByteArray bytes;
    std::vector<std::tuple<int, int, int>> expected; // row, first column, last column
};
void PrintTo(const SpanCase &c, std::ostream *os) { *os << c.name; }

class DamageSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(DamageSpans, CoverWhatChangedAndLittleMore)
{
    TerminalScreen screen({20, 5});
    TerminalFrame frame;
    screen.feed(GetParam().before);
    screen.updateFrame(frame);
    screen.feed(GetParam().bytes);
    ASSERT_TRUE(screen.updateFrame(frame));
    std::vector<std::tuple<int, int, int>> got;
    for (int r = 0; r < int(frame.changed.size()); ++r) {
        if (frame.changed[size_t(r)])
            got.emplace_back(r, frame.changedColumns[size_t(r)].first, frame.changedColumns[size_t(r)].second);
    }
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, DamageSpans,
    ::testing::Values(
        SpanCase{"text_at_an_addressed_cell_changes_its_cells_and_one_beside_each", "", "\x1b[3;6Habc", {{2, 4, 8}}},
        SpanCase{"two_writes_in_one_row_are_one_span", "", "\x1b[2;3Hx\x1b[2;12Hy", {{1, 1, 12}}},
        SpanCase{"writes_in_two_rows_are_two_spans", "", "\x1b[1;1Hx\x1b[4;20Hy", {{0, 0, 1}, {3, 18, 19}}},
        SpanCase{"erase_to_the_end_of_the_line_spans_from_the_cursor", "", "\x1b[2;10H\x1b[K", {{1, 8, 19}}},
        SpanCase{"erasing_characters_spans_only_them", "", "\x1b[1;5H\x1b[3X", {{0, 3, 7}}},
        SpanCase{"a_wide_character_spans_both_halves", "", "\x1b[1;5H\xe4\xb8\xad", {{0, 3, 6}}},
        SpanCase{"a_combining_mark_changes_its_base", "\x1b[1;5Ha", "\xcc\x81", {{0, 4, 5}}},
        SpanCase{"deleting_characters_changes_the_rest_of_the_row", "", "\x1b[3;7H\x1b[P", {{2, 0, 19}}},
        SpanCase{"a_cursor_move_alone_changes_no_cells", "", "\x1b[4;4H", {}},
        SpanCase{"scrolling_changes_every_row", "\x1b[5;1H", "\n",
                 {{0, 0, 19}, {1, 0, 19}, {2, 0, 19}, {3, 0, 19}, {4, 0, 19}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
