/*
 * Compares exact values from functions that need no repository and no event loop: confirmation
 * wording for destructive actions, protected-branch matching, decoding of raw letters and ratings,
 * number formatting and next-tag suggestions. Expected strings are written out in full, so a
 * changed word, accent or space fails a test. The tag rules are table driven: each TagCase row
 * becomes a test of its own, run by the one NextTag body. The only state shared beyond a test is
 * the process locale, which the decimal-comma test changes and must put back.
 */
#include "git/GitDestructiveAction.h"
#include "git/GitPerformance.h"
#include "git/GitRecords.h"
#include "git/TagBumpSuggester.h"

#include <QLocale>

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

TEST(GitDestructiveTexts, HardResetCarriesExactlyOneEnding)
{
    // The flag picks the ending: false gives the reflog note, true the warning about uncommitted
    // work. Comparing the whole text proves that the two never appear together here. The hash is
    // cut to seven characters, so 0123456789abcdef shows as 0123456, while the five of abcde stay
    // as they are.
    const GitDestructiveAction clean{GitDestructiveAction::ResetHard{QStringLiteral("0123456789abcdef"), false}};
    const GitDestructiveAction dirty{GitDestructiveAction::ResetHard{QStringLiteral("abcde"), true}};
    EXPECT_EQ(clean.title(), QStringLiteral("Reset --hard descarta mudanças locais"));
    EXPECT_EQ(clean.explanation(),
              QStringLiteral("HEAD vai para 0123456. Commits após esse hash deixarão de ser alcançáveis pelo branch atual "
                             "(recuperáveis via `git reflog` por ~90 dias)."));
    EXPECT_EQ(dirty.explanation(), QStringLiteral("HEAD vai para abcde.\n\n⚠️ Você tem mudanças não commitadas — elas "
                                                  "serão perdidas e não há undo. Considere `git stash` antes."));
    const GitDestructiveAction drop{GitDestructiveAction::DropAllStashes{3}};
    EXPECT_EQ(drop.title(), QStringLiteral("Apagar todos os 3 stashes"));
    EXPECT_EQ(drop.explanation(), QStringLiteral("3 stash(es) serão removidos permanentemente. Não há undo."));
    // The protected-branch text names all eight protected names.
    const QString push = GitDestructiveAction{GitDestructiveAction::PushToProtected{QStringLiteral("Main")}}.explanation();
    // The loop reads the names from the same list that isProtected belongs to, so a name added
    // there must reach the text too.
    for (const QString &name : GitProtectedBranches::names())
        EXPECT_TRUE(push.contains(name)) << name.toStdString();
    // The branch is quoted as the caller spelled it, capital M included, although matching ignores
    // case.
    EXPECT_TRUE(push.startsWith(QStringLiteral("'Main' é uma branch protegida")));
}

TEST(GitDestructiveTexts, ProtectedNamesCompareWholeAndCaseless)
{
    for (const char *name : {"Stable", "DEFAULT", "Prod", "main", "MASTER"})
        EXPECT_TRUE(GitProtectedBranches::isProtected(QString::fromLatin1(name))) << name;
    // The trailing space shows that names are not trimmed before the comparison, and
    // "feature/main" that a protected last segment is not enough.
    for (const char *name : {"", "main ", "release/1.0", "feature/main"})
        EXPECT_FALSE(GitProtectedBranches::isProtected(QString::fromLatin1(name))) << name;
}

TEST(GitRecordKinds, RawLettersAndRatingsAreExact)
{
    EXPECT_EQ(gitFileStatusKindFromRaw(QStringLiteral("?")), GitFileStatusKind::untracked);
    // Decoding takes one exact letter: lower case, a doubled letter, an empty string and a letter
    // outside the set all give an empty result instead of a default kind.
    for (const char *raw : {"m", "MM", "", "T"})
        EXPECT_FALSE(gitFileStatusKindFromRaw(QString::fromLatin1(raw))) << raw;
    // The accent and the capital belong to the raw value, so "Rapido" and "lento" decode to
    // nothing.
    EXPECT_EQ(gitPerfRatingFromRaw(QStringLiteral("Médio")), GitPerfSample::Rating::medium);
    EXPECT_FALSE(gitPerfRatingFromRaw(QStringLiteral("Rapido")));
    EXPECT_FALSE(gitPerfRatingFromRaw(QStringLiteral("lento")));
}

TEST(GitPerformanceTexts, NumbersAndTimeRatings)
{
    using namespace GitPerformance;
    // The unit is chosen before rounding: 0.9996 is still below one second, so it becomes 999.6 ms
    // and prints as "1000 ms", not "1.00 s".
    const std::pair<double, const char *> seconds[] = {{0.0123, "12 ms"}, {0.9996, "1000 ms"}, {1.0, "1.00 s"}, {2.5, "2.50 s"}};
    for (const auto &[value, text] : seconds)
        EXPECT_EQ(formatSeconds(value), QString::fromLatin1(text));
    // Units step by 1024, not 1000: 0.5 MB is 512 KB, and 1536 MB / 1024 is 1.5 GB.
    const std::pair<double, const char *> mb[] = {{0, "0 KB"}, {0.5, "512 KB"}, {100, "100 MB"}, {1536, "1.5 GB"}};
    for (const auto &[value, text] : mb)
        EXPECT_EQ(formatMB(value), QString::fromLatin1(text));
    EXPECT_EQ(formatKB(512), QStringLiteral("512 KB"));
    EXPECT_EQ(formatKB(2048), QStringLiteral("2.0 MB"));
    using R = GitPerfSample::Rating;
    // Each limit belongs to the slower rating: 0.2 is already medium and 1.0 already slow.
    EXPECT_EQ(ratingForTime(0.19), R::fast);
    EXPECT_EQ(ratingForTime(0.2), R::medium);
    EXPECT_EQ(ratingForTime(0.99), R::medium);
    EXPECT_EQ(ratingForTime(1.0), R::slow);
}

// Qt takes the user's locale into the C library at start: the decimal point stays a
// point under a decimal-comma locale, while counts follow its grouping.
TEST(GitPerformanceTexts, NumbersKeepTheirPointUnderADecimalCommaLocale)
{
    using namespace GitPerformance;
    // A null locale only asks for the current name. The text is copied because the next setlocale
    // call may overwrite the buffer it points to.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    // When setlocale returns null it has changed nothing, so the test can skip here without
    // restoring anything.
    if (!std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"))
        GTEST_SKIP() << "scripts/bootstrap installs the pt_BR.UTF-8 locale";
    // A default-constructed QLocale takes the current default, so it must be made before
    // setDefault replaces it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // All texts are gathered first and compared only after both locales are back, so neither stays
    // changed for the tests that follow.
    const QStringList texts{formatSeconds(2.5), formatSeconds(0.0123), formatMB(1536), formatKB(2048), grouped(12345)};
    QLocale::setDefault(previous);
    std::setlocale(LC_NUMERIC, numeric.c_str());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("2.50 s"), QStringLiteral("12 ms"), QStringLiteral("1.5 GB"),
                              QStringLiteral("2.0 MB"), QStringLiteral("12.345")}));
}

namespace {

// One row of the table. Empty names mean that no suggestion is expected, and the label is then not
// looked at; an empty firstHint leaves the hint unchecked.
struct TagCase {
    std::string_view name;
    QString tag;
    QStringList names;
    QString firstLabel;
    QString firstHint;
};

class NextTag : public ::testing::TestWithParam<TagCase> {};

} // namespace

TEST_P(NextTag, SuggestsTheseNames)
{
    const auto suggestions = TagBumpSuggester::suggestions(GetParam().tag);
    QStringList names;
    for (const auto &s : suggestions)
        names << s.name;
    EXPECT_EQ(names, GetParam().names);
    // first() must not be called on an empty list, and the rows that expect nothing get one.
    if (!suggestions.isEmpty()) {
        EXPECT_EQ(suggestions.first().label, GetParam().firstLabel);
        if (!GetParam().firstHint.isEmpty()) {
            EXPECT_EQ(suggestions.first().hint, GetParam().firstHint);
        }
    }
}

// Calendar parts are padded to two digits (2024-5-9 gives 2024-05-10), but a counter loses its
// zeros: rc007 is read as 7 and becomes rc8. The row name becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tags, NextTag,
    ::testing::Values(
        TagCase{"blank_gives_nothing", QStringLiteral("  "), {}, {}, {}},
        TagCase{"a_word_gives_nothing", QStringLiteral("latest"), {}, {}, {}},
        TagCase{"semver_three_bumps", QStringLiteral(" v1.2.3 "), {"v1.2.4", "v1.3.0", "v2.0.0"}, "Patch",
                QStringLiteral("Correção de bug · 1.2.3 → 1.2.4")},
        TagCase{"two_numbers_count_as_semver", QStringLiteral("1.4"), {"1.4.1", "1.5.0", "2.0.0"}, "Patch",
                QStringLiteral("Correção de bug · 1.4.0 → 1.4.1")},
        TagCase{"prerelease_dropped", QStringLiteral("v1.2.3-rc.1"), {"v1.2.4", "v1.3.0", "v2.0.0"}, "Patch", {}},
        TagCase{"prefix_kept_zeros_dropped", QStringLiteral("release/v01.02.03"),
                {"release/v1.2.4", "release/v1.3.0", "release/v2.0.0"}, "Patch", {}},
        TagCase{"unreadable_patch_is_zero", QStringLiteral("v1.2.x"), {"v1.2.1", "v1.3.0", "v2.0.0"}, "Patch", {}},
        TagCase{"calver_month", QStringLiteral("2024-05"), {"2024-06"}, "Próximo mês", QStringLiteral("CalVer · próximo mês")},
        TagCase{"calver_month_pads", QStringLiteral("v2024_5"), {"v2024_06"}, "Próximo mês", {}},
        TagCase{"calver_year", QStringLiteral("2024-12"), {"2025-01"}, "Próximo ano", QStringLiteral("CalVer · próximo ano")},
        // The day after the 31st of May is the 1st of June.
        TagCase{"calver_day_follows_the_calendar", QStringLiteral("2024-05-31"), {"2024-06-01"}, "Próximo dia",
                QStringLiteral("CalVer · próximo dia")},
        TagCase{"calver_day_pads", QStringLiteral("2024-5-9"), {"2024-05-10"}, "Próximo dia", {}},
        TagCase{"counter", QStringLiteral("build-41"), {"build-42"}, "Próximo", QStringLiteral("Incrementa o número final")},
        TagCase{"counter_drops_zeros", QStringLiteral("rc007"), {"rc8"}, "Próximo", {}},
        TagCase{"calver_with_suffix_gives_nothing", QStringLiteral("2024-05-10-hotfix"), {}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });
