/*
 * Checks the tools that turn an input into a fixed result: timestamps, addresses, JSON, file
 * fingerprints and folder templates. The first three work on strings alone, with the current time
 * passed in where it matters, while the last two use files under the fixture's own root. Failure
 * comes back as an empty optional, or for JSON as a result whose ok is false, so the tests assert
 * a value before relying on its fields.
 */
#include "tools/DeterministicTools.h"
#include "tools/ToolsTestSupport.h"

#include "platform/DisplayFormat.h"

namespace orv::test {
namespace {

namespace DT = DeterministicTools;

TEST(Timestamps, DigitCountChoosesTheUnitAndTheMomentIsTheSame)
{
    // Three days after 1735689600, the first second of 2025 in UTC. A fixed "now" keeps the
    // relative phrases independent of the clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1735689600 + 3 * 86400, Qt::UTC);
    // The same moment in 10, 13 and 16 digits; the blanks around the first are ignored.
    const auto sec = DT::readTimestamp(s(" 1735689600\n"), now);
    const auto ms = DT::readTimestamp(s("1735689600000"), now);
    const auto us = DT::readTimestamp(s("1735689600000000"), now);
    ASSERT_TRUE(sec && ms && us);
    EXPECT_EQ(sec->unit, s("segundos"));
    EXPECT_EQ(ms->unit, s("milissegundos"));
    EXPECT_EQ(us->unit, s("microssegundos"));
    EXPECT_EQ(sec->date, ms->date);
    EXPECT_EQ(sec->date, us->date);
    EXPECT_EQ(sec->utcISO, s("2025-01-01T00:00:00Z"));
    EXPECT_EQ(sec->relative, s("há 3 dias"));
    // Twelve characters with the point: milliseconds, the fraction kept in the date only.
    const auto fraction = DT::readTimestamp(s("1735689600.5"), now);
    EXPECT_EQ(fraction->unit, s("milissegundos"));
    EXPECT_EQ(fraction->date.toMSecsSinceEpoch(), 1735689601); // 1735689600.5 ms, to the nearest ms
    const auto frac = DT::readTimestamp(s("1735689600123"), now);
    // The date keeps the 123 milliseconds, while the ISO text stops at whole seconds.
    EXPECT_EQ(frac->date.toMSecsSinceEpoch() % 1000, 123);
    EXPECT_EQ(frac->utcISO, s("2025-01-01T00:00:00Z"));
    // Zero, a negative number, nothing, letters and a blank between digits all give no result.
    for (const char *bad : {"0", "-5", "", "abc", "12 34"})
        EXPECT_FALSE(DT::readTimestamp(s(bad), now)) << bad;
    EXPECT_EQ(DT::relativePhrase(now.addSecs(3600), now), s("em 1 hora"));
}

TEST(Addresses, TrackingItemsAndTheFragmentGo)
{
    const auto r = DT::readURL(s("https://ex.com/a%20b?utm_source=x&id=7&flag#top"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->scheme, s("https"));
    EXPECT_EQ(r->host, s("ex.com"));
    EXPECT_EQ(r->path, s("/a b"));
    // Parameters are listed as found, tracking ones included; only the cleaned address drops them.
    // "flag" has no value, and a null QString compares equal to an empty one.
    EXPECT_EQ(r->parameters, (QList<std::pair<QString, QString>>{{s("utm_source"), s("x")}, {s("id"), s("7")}, {s("flag"), QString()}}));
    // The path shown above is decoded, but here %20 stays encoded and "flag" gains no equals sign.
    EXPECT_EQ(r->cleaned, s("https://ex.com/a%20b?id=7&flag"));
    // The utm_ match ignores case, and when no parameter is left the question mark goes as well.
    EXPECT_EQ(DT::readURL(s("https://ex.com/?UTM_Source=1"))->cleaned, s("https://ex.com/"));
    // An address needs both a scheme and a host: this one lacks the first, the mailto below the
    // second.
    EXPECT_FALSE(DT::readURL(s("ex.com/path?q=1")));
    EXPECT_FALSE(DT::readURL(s("mailto:a@b.com")));
}

TEST(Json, PrintsAgainOrSaysWhyNot)
{
    // Keys come out sorted at every level, arrays keep their order, and slashes are not escaped.
    EXPECT_EQ(DT::formatJSON(s(R"({"b":{"d":1,"c":"a/b"},"a":[1,2]})"), true),
              (DT::JSONResult{true, s("{\n    \"a\": [\n        1,\n        2\n    ],\n    \"b\": {\n        \"c\": \"a/b\",\n        \"d\": 1\n    }\n}")}));
    EXPECT_EQ(DT::minifyJSON(s(" { \"x\" : \"1/2\" } ")), (DT::JSONResult{true, s(R"({"x":"1/2"})")}));
    // A bare number or string counts as a whole document; two values in a row, as in "1, 2", do
    // not.
    EXPECT_EQ(DT::minifyJSON(s("42")), (DT::JSONResult{true, s("42")}));
    EXPECT_EQ(DT::formatJSON(s("\"só\""), true), (DT::JSONResult{true, s("\"só\"")}));
    EXPECT_FALSE(DT::formatJSON(s(R"({"a":1,})"), true).ok);
    EXPECT_FALSE(DT::formatJSON(QString(), true).ok);
    EXPECT_FALSE(DT::minifyJSON(s("1, 2")).ok);
    // Half of a surrogate pair has no UTF-8 form, so this fails before any parsing and with its
    // own message.
    EXPECT_EQ(DT::minifyJSON(QString(QChar(0xD800))), (DT::JSONResult{false, s("Texto não é UTF-8")}));
}

class Toolbox : public ToolsTree {};

TEST_F(Toolbox, FingerprintHashesWholeChunksAndDescribesTheFile)
{
    put(s("empty"), "");
    put(s("mib.bin"), QByteArray(1 << 20, 'a'));
    const auto empty = DT::fingerprint(path(s("empty")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->byteCount, 0);
    // The well-known SHA-256 of zero bytes: an empty file is still described, whereas a missing
    // one gives nothing.
    EXPECT_EQ(empty->sha256, s("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    const auto mib = DT::fingerprint(path(s("mib.bin")));
    EXPECT_EQ(mib->byteCount, 1 << 20);
    EXPECT_FALSE(DT::fingerprint(path(s("missing"))));

    // Both dates and the type are absent, and their lines are left out rather than printed empty.
    DT::FileFingerprint bare{s("/x/y/report.pdf"), 5, s("ab"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(bare.markdown().split(u'\n'),
              (QStringList{s("**report.pdf**"), QString(), s("- Caminho: `/x/y/report.pdf`"),
                           s("- Tamanho: 5 bytes"), s("- SHA-256: `ab`")}));
    const QDateTime stamp(QDate(2026, 12, 18), QTime(14, 5, 9));
    DT::FileFingerprint dated{s("/x/big.iso"), 1'500'000, s("cd"), stamp, stamp, s("application/x-iso9660-image")};
    // Skips the name, the blank line and the path. Sizes use decimal units and a comma, so
    // 1'500'000 bytes read 1,5 MB.
    EXPECT_EQ(dated.markdown().split(u'\n').mid(3),
              (QStringList{s("- Tamanho: 1,5 MB"), s("- SHA-256: `cd`"), s("- Modificado: 18 de dez. de 2026 14:05:09"),
                           s("- Criado: 18 de dez. de 2026 14:05:09"), s("- Tipo: application/x-iso9660-image")}));
}

// The date lines used to be built from a deduced string-builder holding temporaries: the
// application crashed on the first real file picked in the panel.
TEST_F(Toolbox, AFileOnDiskIsDescribedWithItsDatesAndType)
{
    put(s("nota.txt"), "hello world\n");
    const auto f = DT::fingerprint(path(s("nota.txt")));
    // Only the modification date is required, as not every file system records when a file was
    // created.
    ASSERT_TRUE(f && f->modifiedAt);
    const QStringList lines = f->markdown().split(u'\n');
    const QString modified = DisplayFormat::abbreviatedDate(f->modifiedAt->date()) + u' ' +
                             DisplayFormat::standardTime(f->modifiedAt->time()); // Portuguese on any desktop
    EXPECT_TRUE(lines.contains(s("- Modificado: ") + modified)) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(s("- Tipo: text/plain"))) << lines.join(u'|').toStdString();
}

TEST_F(Toolbox, TemplatesPlanInOrderAndCreateOnlyWhatIsMissing)
{
    // Templates are picked by position, so reordering the list would break this test and the last
    // check below.
    const auto &meeting = DT::folderTemplates()[1];
    QStringList planned;
    for (const auto &p : DT::plan(meeting, path(s("F")), s("a/b:c")))
        planned.append(p.path.mid(root().size()) + (p.isFolder ? s(" [pasta]") : QString()));
    // The slash and the colon each become an underscore, so the name cannot add a level, and a
    // folder is listed before what goes in it.
    EXPECT_EQ(planned, (QStringList{s("/F/a_b_c [pasta]"), s("/F/a_b_c/pauta.md"), s("/F/a_b_c/documentos [pasta]"),
                                    s("/F/a_b_c/decisoes.md")}));
    // A name of blanks alone falls back to a default one.
    EXPECT_EQ(DT::plan(meeting, path(s("F")), s("   ")).first().path, path(s("F/Nova pasta")));

    ASSERT_TRUE(DT::create(meeting, path(s("F")), s("R")));
    put(s("F/R/pauta.md"), "my agenda");
    // Creating over an existing folder succeeds and returns its path, leaving the edited agenda as
    // it was.
    EXPECT_EQ(DT::create(meeting, path(s("F")), s("R")), path(s("F/R")));
    EXPECT_EQ(read(s("F/R/pauta.md")), "my agenda");
    EXPECT_TRUE(QFileInfo(path(s("F/R/documentos"))).isDir());

    // A plain file already holds the name of a folder the template needs, so creation reports
    // failure.
    put(s("G/X/docs"), "a file where a folder goes");
    EXPECT_FALSE(DT::create(DT::folderTemplates()[2], path(s("G")), s("X")));
}

} // namespace
} // namespace orv::test
