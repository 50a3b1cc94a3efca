// The remote explorer's presentation rules without a window: sizes, the addresses the
// views may open, the select-all rule over ids, the repository column's states, the
// chips a row shows, and the inbox filter.
#include "ui/remote/RemoteExplorerLogic.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;
namespace L = orv::RemoteExplorerLogic;

// Pins the rounding of formatSize on both sides of each unit's boundary.
TEST(RemoteLogic, FileSizesUseWholeKibibytesThenOneDecimalMebibyte)
{
    // Kilobytes are cut, not rounded: 1535 / 1024 gives 1, and 1048575 stays "1023 KB" instead of
    // turning into 1024. From 1048576 on there is one decimal, and no larger unit follows, so ten
    // gibibytes read "10240.0 MB". A negative size stays in bytes.
    const std::pair<qint64, const char *> cases[] = {{0, "0 B"},           {-5, "-5 B"},         {1023, "1023 B"},
                                                     {1024, "1 KB"},       {1535, "1 KB"},       {1048575, "1023 KB"},
                                                     {1048576, "1.0 MB"},  {1572864, "1.5 MB"},
                                                     {10737418240, "10240.0 MB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(L::formatSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(RemoteLogic, OnlyHttpAndHttpsAddressesOpen)
{
    // The scheme is compared without regard to case, so the upper-case address passes too.
    for (const char *open : {"https://github.com/ana/alpha/pull/3", "http://dev.azure.com/org/p/_workitems/edit/7",
                             "HTTPS://example.test/x"})
        EXPECT_TRUE(L::webAddress(QString::fromUtf8(open))) << open;
    for (const char *refused : {"", "javascript:alert(1)", "file:///etc/passwd", "vscode://open?x", "https://",
                                "mailto:a@b.c", "not an address"})
        EXPECT_FALSE(L::webAddress(QString::fromUtf8(refused))) << refused;
}

TEST(RemoteLogic, SelectAllOffersDeselectOnlyWhenEveryListedIdIsTicked)
{
    const QStringList listed{u"a"_s, u"b"_s, u"c"_s};
    // Three ticks, none of them listed: the counts agree but the ids do not.
    EXPECT_EQ(L::selectAllText({u"x"_s, u"y"_s, u"z"_s}, listed), u"Selecionar Todos"_s);
    // One listed id, "c", is still unticked, so the button must go on selecting.
    EXPECT_EQ(L::selectAllText({u"a"_s, u"b"_s}, listed), u"Selecionar Todos"_s);
    // Every listed one ticked, and more outside the list.
    EXPECT_EQ(L::selectAllText({u"a"_s, u"b"_s, u"c"_s, u"x"_s}, listed), u"Deselecionar"_s);
    // With nothing listed, "every listed id is ticked" would hold trivially; the empty list needs
    // its own answer.
    EXPECT_EQ(L::selectAllText({}, {}), u"Selecionar Todos"_s);
}

TEST(RemoteLogic, RepositoryColumnShowsTheFirstStateThatApplies)
{
    using C = L::RepoColumn;
    struct Case {
        bool loading;
        qsizetype repositories;
        bool error;
        qsizetype filtered;
        C expected;
    };
    // Loading wins only while there is no list yet, even over an error. After that an error comes
    // first, then an empty filter result, then the list. Five repositories with none left by the
    // filter give the same state as no repositories at all.
    const Case cases[] = {{true, 0, false, 0, C::loading},
                          {true, 0, true, 0, C::loading},
                          // A reload keeps the list; an error replaces even a listed one.
                          {true, 5, false, 5, C::list},
                          {false, 5, true, 5, C::error},
                          {false, 5, false, 0, C::empty},
                          {false, 0, false, 0, C::empty}};
    for (const Case &c : cases)
        EXPECT_EQ(L::repoColumn(c.loading, c.repositories, c.error, c.filtered), c.expected);
    // The query is quoted exactly as typed: leading spaces stay and an inner quote is not escaped.
    EXPECT_EQ(L::emptyReposText(u"  x\""_s), u"Nenhum resultado para \"  x\"\""_s);
    EXPECT_EQ(L::emptyReposText({}), u"Nenhum repositório encontrado"_s);
    // When the filter hides nothing the total stands alone; otherwise the counter reads shown "de"
    // total.
    EXPECT_EQ(L::counterText(3, 3), u"3 repos"_s);
    EXPECT_EQ(L::counterText(1, 3), u"1 de 3"_s);
}

TEST(RemoteLogic, RowsShowThreeTechnologiesMobileBeforeBackend)
{
    // Four go in and three come out: the result follows a fixed priority, not the input order, and
    // docker, though given first, is the one dropped.
    EXPECT_EQ(L::displayTechs({RepoTech::docker, RepoTech::python, RepoTech::typescript, RepoTech::react}),
              (QList<RepoTech>{RepoTech::react, RepoTech::typescript, RepoTech::python}));
    EXPECT_EQ(L::displayTechs({RepoTech::python, RepoTech::swift}), (QList<RepoTech>{RepoTech::swift, RepoTech::python}));
    EXPECT_TRUE(L::displayTechs({}).isEmpty());
}

TEST(RemoteLogic, InboxFilterIgnoresCaseIsNotTrimmedAndFindsDigitRuns)
{
    RemotePullRequest pr;
    pr.title = u"Fix Login"_s;
    pr.author = u"ana"_s;
    pr.number = 312;
    EXPECT_TRUE(L::inboxRowMatches(u"login"_s, pr, u"web"_s));
    // The number is searched as text, so "12" is found inside 312, while "13" below is not.
    EXPECT_TRUE(L::inboxRowMatches(u"12"_s, pr, u"web"_s));
    // Only the repository name "web" can match here; the title, author and number hold no "we".
    EXPECT_TRUE(L::inboxRowMatches(u"we"_s, pr, u"web"_s));
    EXPECT_TRUE(L::inboxRowMatches(u" "_s, pr, u"web"_s)); // the title holds a space
    RemotePullRequest plain;
    plain.title = u"x"_s;
    plain.author = u"y"_s;
    // No searched text holds a space. A trimmed query would be empty and could not tell this row
    // from the one above.
    EXPECT_FALSE(L::inboxRowMatches(u" "_s, plain, u"web"_s));
    EXPECT_FALSE(L::inboxRowMatches(u"13"_s, pr, u"web"_s));
    // The placeholders are filled from left to right, and a zero is written out.
    EXPECT_EQ(L::fillCounts(u"%lld PRs · %lld repos"_s, {4, 0}), u"4 PRs · 0 repos"_s);
}

TEST(RemoteLogic, TokenPagesKeepTheOrganisationAsTyped)
{
    EXPECT_EQ(L::githubTokenPage(u"https://github.com"_s),
              u"https://github.com/settings/tokens/new?scopes=repo,read:org,read:user&description=OrvaneTerm"_s);
    // Without an organisation the path takes "_" in its place, so the address keeps the same
    // number of segments.
    EXPECT_EQ(L::azureTokenPage(u"https://dev.azure.com"_s, {}), u"https://dev.azure.com/_/_usersSettings/tokens"_s);
    EXPECT_EQ(L::azureTokenPage(u"https://dev.azure.com"_s, u"myorg"_s), u"https://dev.azure.com/myorg/_usersSettings/tokens"_s);
}
