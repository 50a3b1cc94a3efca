/*
 * Runs a table of commands through VisibleText::shown and compares each result with the exact text
 * expected. Plain text, accents, emoji and single spaces must come back unchanged, while control,
 * invisible and reordering characters must appear as a symbol or as their code point in ⟨U+…⟩.
 * Repeated characters are shown one by one while they are few and as one mark with a count when
 * there are more: three spaces give ␣␣␣, four tabs give ⇥×4.
 */
#include "platform/VisibleText.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Rows are filled by position, so a new field belongs at the end with a default. The name becomes
// part of the GoogleTest name, which allows letters, digits and underscores only and no duplicates
// within the suite.
struct VisibleCase {
    const char *name;
    QString text;
    QString shown;
    // Decides what follows the ↵ mark: with kept the line still breaks after it, with joined the
    // mark stands alone and the text runs on.
    VisibleText::Lines lines = VisibleText::Lines::kept;
};

class VisibleForms : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleForms, HideNothingOfWhatRuns)
{
    EXPECT_EQ(VisibleText::shown(GetParam().text, GetParam().lines), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VisibleForms,
    ::testing::Values(
        VisibleCase{"a_plain_command_stays_as_it_is", u"ls -la /tmp && echo \"a b\""_s, u"ls -la /tmp && echo \"a b\""_s},
        VisibleCase{"accents_and_emoji_stay", u"echo ação 😀 日本"_s, u"echo ação 😀 日本"_s},
        VisibleCase{"a_line_feed_shows_and_still_breaks", u"du -sh .\necho x"_s, u"du -sh .↵\necho x"_s},
        VisibleCase{"a_line_feed_on_one_line_shows_only", u"du -sh .\necho x"_s, u"du -sh .↵echo x"_s,
                    VisibleText::Lines::joined},
        VisibleCase{"a_tab_shows", u"a\tb"_s, u"a⇥b"_s},
        VisibleCase{"carriage_return_and_escape_cannot_rewrite_the_line", u"ls\rrm -rf ~\x1b[2K"_s,
                    u"ls␍rm -rf ~␛[2K"_s},
        VisibleCase{"delete_shows", u"a\x7f"_s, u"a␡"_s},
        VisibleCase{"a_right_to_left_override_shows_and_reorders_nothing", u"cat a\u202E; rm -rf ~\u202C"_s,
                    u"cat a⟨U+202E⟩; rm -rf ~⟨U+202C⟩"_s},
        VisibleCase{"embeddings_and_isolates_show", u"\u202Ax\u2066y\u2069\u202B"_s,
                    u"⟨U+202A⟩x⟨U+2066⟩y⟨U+2069⟩⟨U+202B⟩"_s},
        VisibleCase{"zero_width_characters_and_bom_show", u"r\u200Bm\u200D \uFEFFx"_s,
                    u"r⟨U+200B⟩m⟨U+200D⟩ ⟨U+FEFF⟩x"_s},
        VisibleCase{"a_space_that_is_no_word_break_shows", u"rm\u00A0-rf\u3000x"_s, u"rm⟨U+00A0⟩-rf⟨U+3000⟩x"_s},
        VisibleCase{"an_eight_bit_csi_shows", u"a\u009B2Jb"_s, u"a⟨U+009B⟩2Jb"_s},
        VisibleCase{"line_and_paragraph_separators_show", u"a\u2028b\u2029"_s, u"a⟨U+2028⟩b⟨U+2029⟩"_s},
        VisibleCase{"tag_characters_beyond_the_first_plane_show", u"x\U000E0041\U000E0042"_s,
                    u"x⟨U+E0041⟩⟨U+E0042⟩"_s},
        VisibleCase{"fillers_and_variation_selectors_show", u"\u3164a\uFE0F\U000E0100"_s,
                    u"⟨U+3164⟩a⟨U+FE0F⟩⟨U+E0100⟩"_s},
        VisibleCase{"a_lone_surrogate_shows", QString(QChar(0xD800)) + u"x"_s, u"⟨U+D800⟩x"_s},
        VisibleCase{"single_spaces_stay", u" ls a "_s, u" ls a "_s},
        VisibleCase{"two_or_three_spaces_show_one_mark_each", u"a  b   c"_s, u"a␣␣b␣␣␣c"_s},
        VisibleCase{"a_padding_run_shows_its_length", u"ls"_s + u" "_s.repeated(40) + u"; rm -rf ~"_s,
                    u"ls␣×40; rm -rf ~"_s},
        VisibleCase{"a_run_of_tabs_shows_its_length", u"a\t\t\t\tb"_s, u"a⇥×4b"_s},
        VisibleCase{"a_run_of_invisible_characters_shows_its_length", u"a"_s + u"\u200B"_s.repeated(300),
                    u"a⟨U+200B⟩×300"_s},
        VisibleCase{"a_run_of_line_feeds_shows_its_length_and_breaks_once", u"a"_s + u"\n"_s.repeated(12) + u"b"_s,
                    u"a↵×12\nb"_s},
        VisibleCase{"a_run_of_astral_characters_is_counted_by_code_point", u"\U000E0020"_s.repeated(5),
                    u"⟨U+E0020⟩×5"_s}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
