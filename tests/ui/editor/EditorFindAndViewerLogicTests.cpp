/*
 * Checks the pure functions behind the editor's find bar and the image viewer, with no widget or
 * event loop involved. The find cases are a table: each row gives one text, query and start
 * offset, and a single parameterized test runs both search directions from that same offset. The
 * remaining tests feed literal values to the counting, caret, zoom, rotation, folder and key
 * functions. Nothing is shared between tests, and zoom and rotation are carried by the caller,
 * which passes each result into the next call.
 */
#include "ui/editor/EditorFindLogic.h"
#include "ui/editor/ImageViewerLogic.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

using FindMatch = std::optional<EditorFindMatch>;

// Matches are an offset and a length in the text, or nullopt for none. The query's braces hold the
// pattern, then the regex flag, then the case-sensitive flag; omitted flags leave a literal search
// that ignores case.
struct FindCase {
    const char *name;
    QString text;
    EditorFindQuery query;
    qsizetype start;
    FindMatch next;
    FindMatch previous;
};

class EditorFindSteps : public ::testing::TestWithParam<FindCase> {};

TEST_P(EditorFindSteps, LandOnTheMatchTheBarPromises)
{
    const FindCase &c = GetParam();
    EXPECT_EQ(EditorFindLogic::findNext(c.text, c.query, c.start), c.next);
    EXPECT_EQ(EditorFindLogic::findPrevious(c.text, c.query, c.start), c.previous);
}

// In the first row, offset 9 is the "x": no "ab" follows it, so next wraps to 0, while previous
// takes the one at 6. In the regex row, searching back from 11 must give the whole run "333" at 8,
// not just its last digit.
INSTANTIATE_TEST_SUITE_P(
    Editor, EditorFindSteps,
    ::testing::Values(
        FindCase{"after_the_last_match_next_wraps_to_the_first", u"ab ab ab x"_s, {u"ab"_s}, 9,
                 EditorFindMatch{0, 2}, EditorFindMatch{6, 2}},
        FindCase{"before_the_first_match_previous_wraps_to_the_last", u"x ab ab"_s, {u"ab"_s}, 0,
                 EditorFindMatch{2, 2}, EditorFindMatch{5, 2}},
        // The selection is the only match: next searches from its end and finds it again.
        FindCase{"the_only_match_is_found_again", u"xx needle xx"_s, {u"needle"_s}, 9, EditorFindMatch{3, 6},
                 EditorFindMatch{3, 6}},
        FindCase{"literal_search_ignores_case_unless_asked", u"Hello"_s, {u"hello"_s}, 0, EditorFindMatch{0, 5},
                 EditorFindMatch{0, 5}},
        FindCase{"case_sensitive_literal_misses", u"Hello"_s, {u"hello"_s, false, true}, 0, std::nullopt,
                 std::nullopt},
        FindCase{"regex_wraps_like_literal", u"a1 b22 c333"_s, {u"\\d+"_s, true}, 11, EditorFindMatch{1, 1},
                 EditorFindMatch{8, 3}},
        FindCase{"a_pattern_that_does_not_compile_matches_nothing", u"(("_s, {u"("_s, true}, 0, std::nullopt,
                 std::nullopt},
        FindCase{"an_empty_query_matches_nothing", u"abc"_s, {QString()}, 0, std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EditorFindLogic, CountsWithoutOverlapAndByCase)
{
    // Matches at 0 and 2 use up four letters and the fifth is too short for another; counting
    // overlaps would give 4.
    EXPECT_EQ(EditorFindLogic::count(u"aaaaa"_s, {u"aa"_s}), 2);
    EXPECT_EQ(EditorFindLogic::count(u"aA"_s, {u"a"_s}), 2);
    EXPECT_EQ(EditorFindLogic::count(u"aA"_s, {u"a"_s, false, true}), 1);
    EXPECT_EQ(EditorFindLogic::count(u"x(y"_s, {u"("_s, true}), 0);
    EXPECT_EQ(EditorFindLogic::count(u"é É"_s, {u"\\p{Lu}"_s, true, true}), 1) << "Unicode properties";
}

TEST(EditorFindLogic, CaretCountsLineFeedsOnly)
{
    EXPECT_EQ(EditorFindLogic::caretPosition(QString(), 0), std::make_pair(1, 1));
    EXPECT_EQ(EditorFindLogic::caretPosition(u"ab\ncd"_s, 5), std::make_pair(2, 3));
    EXPECT_EQ(EditorFindLogic::caretPosition(u"ab\rcd"_s, 5), std::make_pair(1, 6));
}

namespace V = ImageViewerLogic;

TEST(ImageViewerLogic, ZoomStaysBetweenTwentyAndEightHundredPercent)
{
    double zoom = 1;
    // Enough steps to run into the limit, so the result must be exactly the bound.
    for (int i = 0; i < 8; ++i)
        zoom = V::zoomOut(zoom);
    EXPECT_DOUBLE_EQ(zoom, 0.2);
    EXPECT_EQ(V::zoomText(zoom), u"20%"_s);
    zoom = 1;
    for (int i = 0; i < 10; ++i)
        zoom = V::zoomIn(zoom);
    EXPECT_DOUBLE_EQ(zoom, 8.0);
    EXPECT_EQ(V::zoomText(zoom), u"800%"_s);
    EXPECT_EQ(V::zoomText(1.953125), u"195%"_s);
}

TEST(ImageViewerLogic, QuarterTurnsAndTheirBoxes)
{
    std::vector<int> seen;
    int rotation = 0;
    for (auto turn : {V::rotateRight, V::rotateRight, V::rotateLeft, V::rotateLeft, V::rotateLeft}) {
        rotation = turn(rotation);
        seen.push_back(rotation);
    }
    // The angle is not wrapped into 0 to 359: a left turn from 0 gives -90, not 270.
    EXPECT_EQ(seen, (std::vector<int>{90, 180, 90, 0, -90}));
    // The 800 x 600 area loses 32 in each direction. At a quarter turn the sides are swapped
    // beforehand, so that the rotated box covers 768 x 568.
    EXPECT_EQ(V::imageBox({800, 600}, 1, 90), QSizeF(568, 768)) << "turned, it still fits 768 x 568";
    EXPECT_EQ(V::imageBox({800, 600}, 1, 180), QSizeF(768, 568));
    // An area smaller than the margin still yields a side of 1, never a negative size.
    EXPECT_EQ(V::imageBox({1, 1}, 1, 0), QSizeF(1, 1));
    // Zooming out does not shrink the content below the area; only zooming in enlarges it.
    EXPECT_EQ(V::contentSize({800, 600}, 0.5), QSizeF(800, 600));
    EXPECT_EQ(V::contentSize({800, 600}, 2), QSizeF(1600, 1200));
}

TEST(ImageViewerLogic, PositionAndNeighboursInTheFolder)
{
    const QStringList folder{u"/p/a.png"_s, u"/p/b.png"_s, u"/p/c.png"_s};
    // Paths are compared in cleaned form, so the "./" still finds the second entry. A file absent
    // from a filled list counts as the first.
    EXPECT_EQ(V::positionLabel(folder, u"/p/./b.png"_s), u"2/3"_s);
    EXPECT_EQ(V::positionLabel({}, u"/p/a.png"_s), u"—"_s);
    EXPECT_EQ(V::positionLabel(folder, u"/q/z.png"_s), u"1/3"_s);
    EXPECT_EQ(V::previous(folder, u"/p/a.png"_s), std::nullopt) << "no wrap at the first";
    EXPECT_EQ(V::next(folder, u"/p/c.png"_s), std::nullopt) << "no wrap at the last";
    EXPECT_EQ(V::next(folder, u"/p/a.png"_s), u"/p/b.png"_s);
    EXPECT_EQ(V::previous(folder, u"/p/c.png"_s), u"/p/b.png"_s);
}

TEST(ImageViewerLogic, KeysAnswerOnlyWithoutCommand)
{
    EXPECT_EQ(V::keyAction(Qt::Key_Plus, u"+"_s, false), V::KeyAction::zoomIn);
    EXPECT_EQ(V::keyAction(Qt::Key_Plus, u"+"_s, true), V::KeyAction::none);
    EXPECT_EQ(V::keyAction(Qt::Key_Equal, u"="_s, false), V::KeyAction::zoomIn);
    EXPECT_EQ(V::keyAction(Qt::Key_Underscore, u"_"_s, false), V::KeyAction::zoomOut);
    EXPECT_EQ(V::keyAction(Qt::Key_0, u"0"_s, false), V::KeyAction::fit);
    EXPECT_EQ(V::keyAction(Qt::Key_R, u"R"_s, false), V::KeyAction::rotateRight);
    EXPECT_EQ(V::keyAction(Qt::Key_Left, {}, false), V::KeyAction::previous);
    EXPECT_EQ(V::keyAction(Qt::Key_X, u"x"_s, false), V::KeyAction::none);
}

} // namespace
