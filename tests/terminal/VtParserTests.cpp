// The byte-stream parser on its own: what it hands on for each kind of sequence,
// and that no split of the stream changes any of it.
#include "terminal/VtParser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

// Writes every action down as a line of text. Adjacent text is merged, so the log
// does not depend on where the parser chose to end a run.
class Recorder final : public VtHandler {
public:
    void printAscii(const char *text, qsizetype n) override { addText(QString::fromLatin1(text, n)); }
    void print(const char32_t *text, qsizetype n) override { addText(QString::fromUcs4(text, n)); }
    void execute(quint8 c) override { m_log << QStringLiteral("exec %1").arg(c, 2, 16, QLatin1Char('0')); }
    void escDispatch(const VtSequence &s) override { m_log << u"esc " + describe(s); }
    void csiDispatch(const VtSequence &s) override { m_log << u"csi " + describe(s); }
    void oscDispatch(QByteArrayView payload) override
    {
        m_log << u"osc " + QString::fromUtf8(payload.first(std::min<qsizetype>(payload.size(), 40)))
                     + (payload.size() > 40 ? QStringLiteral("…%1").arg(payload.size()) : QString());
    }
    void dcsDispatch(const VtSequence &s, QByteArrayView payload) override
    {
        m_log << u"dcs " + describe(s) + u" [" + QString::fromUtf8(payload) + u']';
    }
    const QStringList &log() const { return m_log; }

private:
    void addText(const QString &t)
    {
        if (!m_log.isEmpty() && m_log.constLast().startsWith(u"text "))
            m_log.last() += t;
        else
            m_log << u"text " + t;
    }
    static QString describe(const VtSequence &s)
    {
        QString out;
        if (s.leader)
            out += QLatin1Char(s.leader);
        for (int i = 0; i < s.paramCount; ++i) {
            if (i > 0)
                out += s.isSubParam(i) ? u':' : u';';
            if (s.params[size_t(i)] >= 0)
                out += QString::number(s.params[size_t(i)]);
        }
        for (int i = 0; i < s.intermediateCount; ++i)
            out += QLatin1Char(s.intermediates[size_t(i)]);
        return out + QLatin1Char(s.final);
    }
    QStringList m_log;
};

QStringList parse(const QByteArray &bytes)
{
    Recorder r;
    VtParser p(r);
    p.feed(bytes);
    return r.log();
}

struct ParseCase {
    std::string_view name;
    QByteArray bytes;
    QStringList expected;
};
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

const ParseCase kCases[] = {
    {"plain_text_is_one_run", "hello, world", {u"text hello, world"_qs}},
    {"controls_between_text", "a\r\nb\x07", {u"text a"_qs, u"exec 0d"_qs, u"exec 0a"_qs, u"text b"_qs, u"exec 07"_qs}},
    {"del_is_ignored", "a\x7f" "b", {u"text ab"_qs}},
    {"csi_with_parameters", "\x1b[12;34H", {u"csi 12;34H"_qs}},
    {"csi_omitted_parameters", "\x1b[;5H\x1b[m", {u"csi ;5H"_qs, u"csi m"_qs}},
    {"csi_private_marker", "\x1b[?1049h\x1b[>c", {u"csi ?1049h"_qs, u"csi >c"_qs}},
    {"csi_sub_parameters", "\x1b[38:2::10:20:30m", {u"csi 38:2::10:20:30m"_qs}},
    {"csi_intermediate", "\x1b[6 q\x1b[!p", {u"csi 6 q"_qs, u"csi !p"_qs}},
    {"a_control_inside_csi_acts_at_once", "\x1b[1\r;2H", {u"exec 0d"_qs, u"csi 1;2H"_qs}},
    {"esc_cancels_an_unfinished_csi", "\x1b[12\x1b[3A", {u"csi 3A"_qs}},
    {"can_cancels_an_unfinished_csi", "\x1b[12\x18x", {u"exec 18"_qs, u"text x"_qs}},
    {"a_private_marker_after_parameters_is_ignored", "\x1b[1?2hx", {u"text x"_qs}},
    {"an_overlong_csi_is_dropped", QByteArray("\x1b[" + QByteArray(600, '9') + "mz"), {u"text z"_qs}},
    {"too_many_parameters_keep_the_first_ones",
     QByteArray("\x1b[" + QByteArray("1;").repeated(40) + "m"),
     {u"csi "_qs + QStringLiteral("1;").repeated(31) + u"1m"_qs}},
    {"huge_parameters_are_clamped", "\x1b[99999999999b", {u"csi 16777216b"_qs}},
    {"leading_zeros_do_not_count", "\x1b[000000000012;0007H", {u"csi 12;7H"_qs}},
    // Cursor moves and 256-colour changes with room behind them are matched whole;
    // near the forms they take, they must read as the general reader reads them.
    {"a_cursor_move_with_text_behind", "\x1b[7;012H" "abcdefghijklmnop", {u"csi 7;12H"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_colour_of_the_256_with_text_behind", "\x1b[48;5;255m" "abcdefghijklmnop",
     {u"csi 48;5;255m"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_long_number_in_a_cursor_move", "\x1b[1234;5H" "abcdefghijklmnop", {u"csi 1234;5H"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_long_colour_index", "\x1b[38;5;0255m" "abcdefghijklmnop", {u"csi 38;5;255m"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_colour_without_its_index", "\x1b[38;5;m" "abcdefghijklmnop", {u"csi 38;5;m"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_cursor_move_without_its_column", "\x1b[3;H" "abcdefghijklmnop", {u"csi 3;H"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_colour_followed_by_more", "\x1b[38;5;7;1m" "abcdefghijklmnop", {u"csi 38;5;7;1m"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_look_alike_of_a_colour", "\x1b[39;5;7m" "abcdefghijklmnop", {u"csi 39;5;7m"_qs, u"text abcdefghijklmnop"_qs}},
    {"both_colours_of_the_256", "\x1b[38;5;12;48;5;255m" "abcdefghijklmnop",
     {u"csi 38;5;12;48;5;255m"_qs, u"text abcdefghijklmnop"_qs}},
    {"both_colours_with_a_long_index", "\x1b[38;5;1;48;5;1000m" "abcdefghijklmnop",
     {u"csi 38;5;1;48;5;1000m"_qs, u"text abcdefghijklmnop"_qs}},
    {"both_colours_without_the_second_index", "\x1b[38;5;1;48;5;m" "abcdefghijklmnop",
     {u"csi 38;5;1;48;5;m"_qs, u"text abcdefghijklmnop"_qs}},
    {"both_colours_followed_by_more", "\x1b[38;5;1;48;5;2;4m" "abcdefghijklmnop",
     {u"csi 38;5;1;48;5;2;4m"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_direct_background_after_a_colour", "\x1b[38;5;1;48;2;1;2;3m" "abcdefghijklmnop",
     {u"csi 38;5;1;48;2;1;2;3m"_qs, u"text abcdefghijklmnop"_qs}},
    {"both_colours_as_sub_parameters", "\x1b[38;5;1;48:5:2m" "abcdefghijklmnop",
     {u"csi 38;5;1;48:5:2m"_qs, u"text abcdefghijklmnop"_qs}},
    {"one_number_with_text_behind", "\x1b[31m" "abcdefghijklmnop", {u"csi 31m"_qs, u"text abcdefghijklmnop"_qs}},
    {"a_private_cursor_move", "\x1b[?7;1H" "abcdefghijklmnop", {u"csi ?7;1H"_qs, u"text abcdefghijklmnop"_qs}},
    {"escape_sequences", "\x1b" "7\x1b(0\x1b#8\x1b" "c", {u"esc 7"_qs, u"esc (0"_qs, u"esc #8"_qs, u"esc c"_qs}},
    {"esc_esc_starts_again", "\x1b\x1b" "8", {u"esc 8"_qs}},
    {"osc_ended_by_bel", "\x1b]0;title\x07", {u"osc 0;title"_qs}},
    {"osc_ended_by_st", "\x1b]7;file:///tmp\x1b\\", {u"osc 7;file:///tmp"_qs, u"esc \\"_qs}},
    {"osc_with_utf8", "\x1b]2;t\xc3\xadtulo\x07", {QString::fromUtf8("osc 2;título")}},
    {"osc_ended_by_another_escape", "\x1b]2;a\x1b[1mb", {u"osc 2;a"_qs, u"csi 1m"_qs, u"text b"_qs}},
    {"osc_cancelled_by_can", "\x1b]2;never\x18shown", {u"text shown"_qs}},
    {"controls_inside_osc_are_ignored", "\x1b]2;a\x01" "b\x07", {u"osc 2;ab"_qs}},
    {"an_osc_over_the_cap_is_dropped",
     QByteArray("\x1b]52;c;" + QByteArray(VtParser::kMaxOscLength, 'A') + "\x07" "after"),
     {u"text after"_qs}},
    {"dcs_with_its_text", "\x1bP$qm\x1b\\", {u"dcs $q [m]"_qs, u"esc \\"_qs}},
    {"dcs_with_parameters", "\x1bP1;2|abc\x1b\\", {u"dcs 1;2| [abc]"_qs, u"esc \\"_qs}},
    {"apc_pm_sos_are_swallowed", "\x1b_Gf=1;AAA\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\z",
     {u"esc \\"_qs, u"esc \\"_qs, u"esc \\"_qs, u"text z"_qs}},
    {"utf8_text", "a\xc3\xa7\xe4\xb8\xad\xf0\x9f\xa5\xb0", {QString::fromUtf8("text aç中🥰")}},
    {"a_stray_continuation_byte_is_a_replacement", "a\x80" "b", {QString::fromUtf8("text a\xef\xbf\xbd" "b")}},
    {"a_cut_sequence_is_one_replacement_and_the_byte_reads_afresh", "\xe4\xb8\r",
     {QString::fromUtf8("text \xef\xbf\xbd"), u"exec 0d"_qs}},
    {"overlong_and_surrogate_forms_are_replaced", "\xc0\xaf\xed\xa0\x80",
     {QString::fromUtf8("text ").append(QString(5, QChar(0xFFFD)))}},
    {"c1_controls_sent_as_utf8_are_dropped", "\xc2\x9b" "x\xc2\x80", {u"text x"_qs}},
    {"an_escape_inside_utf8_ends_it", "\xe4\x1b[m", {QString::fromUtf8("text \xef\xbf\xbd"), u"csi m"_qs}},
};

class Parses : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parses, AsTheStateDiagramSays)
{
    EXPECT_EQ(parse(GetParam().bytes), GetParam().expected);
}

// A pty read can end anywhere: inside a UTF-8 character, a CSI, an OSC.
TEST_P(Parses, TheSameWhereverTheStreamIsCut)
{
    const QByteArray &wire = GetParam().bytes;
    const QStringList whole = parse(wire);
    for (qsizetype cut = 1; cut < wire.size(); ++cut) {
        // A megabyte-long string is cut near its ends only.
        if (cut == 64 && wire.size() > 4096)
            cut = wire.size() - 64;
        Recorder r;
        VtParser p(r);
        p.feed(wire.first(cut));
        p.feed(wire.sliced(cut));
        ASSERT_EQ(r.log(), whole) << "cut at byte " << cut;
    }
    if (wire.size() > 4096)
        return;
    Recorder r;
    VtParser p(r);
    for (char c : wire)
        p.feed(QByteArrayView(&c, 1));
    EXPECT_EQ(r.log(), whole) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Vt, Parses, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VtParser, RandomStreamsParseTheSameInRandomChunks)
{
    static const char alphabet[] = "\x1b\x1b\x1b[[]]P_^X\\;;:?>0123456789mHJhlq $!\"#()\x07\x18\x1a\r\n\t"
                                   "ab\xc3\xa7\xe4\xb8\xad\xf0\x9f\xa5\xb0\xff\x80\xc2\x9b\x7f";
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        QByteArray wire;
        const int length = 1 + int(rng() % 400);
        for (int i = 0; i < length; ++i)
            wire += alphabet[rng() % (sizeof(alphabet) - 1)];
        const QStringList whole = parse(wire);
        Recorder r;
        VtParser p(r);
        for (qsizetype at = 0; at < wire.size();) {
            const qsizetype n = std::min<qsizetype>(1 + rng() % 7, wire.size() - at);
            p.feed(wire.sliced(at, n));
            at += n;
        }
        ASSERT_EQ(r.log(), whole) << "seed " << seed;
    }
}

} // namespace
