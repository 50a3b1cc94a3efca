/*
 * Checks the platform helpers against real files, environment variables and fixed tables: ids,
 * atomic writes, path text, character boundaries, folding, dates, application folders, system
 * facts, the GTK theme decision and the delay timer. Most cases compare a function's result with a
 * literal, while the grapheme cursor is compared with a reference finder over fixed and generated
 * texts. File tests work in their own temporary folder, and the one that limits file size does so
 * in a forked child. Tests that change environment variables alter state shared by the whole
 * process, so they keep the earlier value to put back. Timer tests move a manual clock and do not
 * sleep.
 */
#include "platform/AppPaths.h"
#include "platform/GroupContainerPath.h"
#include "platform/GtkThemeCheck.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"
#include "platform/DelayTimer.h"
#include "platform/GraphemeCursor.h"
#include "platform/Graphemes.h"
#include "platform/PathText.h"
#include "platform/SystemFacts.h"
#include "platform/TextFolding.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ManualTimerSource.h"
#include "support/MixedScriptText.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

// One row of the parsing table; name becomes part of the test's name, so GoogleTest needs it
// unique and made of letters, digits and underscores.
struct UuidCase {
    const char *name;
    QString text;
    bool valid;
};

class UuidParsing : public ::testing::TestWithParam<UuidCase> {};

TEST_P(UuidParsing, AcceptsOnlyTheCanonicalLengthInEitherCase)
{
    EXPECT_EQ(parseUuid(GetParam().text).has_value(), GetParam().valid);
}

// The leading_blank row is one hex digit short, so with its blank it still has 36 characters: a
// check of the length alone would let it through. The braces row is a form QUuid itself can read,
// yet parseUuid has to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Uuid, UuidParsing,
    ::testing::Values(UuidCase{"upper_case", QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), true},
                      UuidCase{"lower_case", QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), true},
                      UuidCase{"braces", QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"), false},
                      UuidCase{"leading_blank", QStringLiteral(" 3F2504E0-4F89-11D3-9A0C-0305E82C330"), false},
                      UuidCase{"not_hex", QStringLiteral("3G2504E0-4F89-11D3-9A0C-0305E82C3301"), false},
                      UuidCase{"empty", QString(), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Uuid, IsWrittenUpperCase)
{
    // Dereferenced without a check: the text is the lower_case row above, which has to parse.
    const QUuid id = *parseUuid(u"3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    EXPECT_EQ(uuidText(id), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
}

TEST(Uuid, QuickIdsAreVersionFourAndDistinctAcrossThreads)
{
    // A set drops duplicates, so its final size shows whether an id came twice: 20000 from this
    // thread and one from another must leave 20001.
    QSet<QUuid> seen;
    for (int i = 0; i < 20000; ++i) {
        const QUuid id = quickUuid();
        ASSERT_EQ(id.version(), QUuid::Random);
        ASSERT_EQ(id.variant(), QUuid::DCE);
        seen.insert(id);
    }
    QUuid other;
    // join() comes before other is read, so the new thread has finished writing it. Had that
    // thread's generator started from the same seed as this one's, its first id would repeat one
    // already in the set and the size would stay at 20000.
    std::thread([&] { other = quickUuid(); }).join();
    seen.insert(other);
    EXPECT_EQ(seen.size(), 20001) << "each thread seeds its own generator";
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    ASSERT_TRUE(writeFileAtomically(path, "first version, longer").has_value());
    // Shorter than the first text on purpose: overwriting in place without truncating would leave
    // the old tail behind it.
    ASSERT_TRUE(writeFileAtomically(path, "second").has_value());
    EXPECT_EQ(*readWholeFile(path), QByteArray("second"));
    // QDir::Hidden makes the listing include dot files, so a leftover temporary with such a name
    // is caught too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.json")});
}

// A write the disk cuts short (a file-size limit here, as a full disk would) fails and
// leaves the old file. The small size is the one a buffered write only finds out at
// the close, after which the truncated file used to replace the old one.
TEST(AtomicFile, AWriteTheDiskCutsShortFailsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    ASSERT_TRUE(writeFileAtomically(path, "{\"old\": \"kept\"}").has_value());
    // Both sizes exceed the 1024-byte limit set below, so neither write can complete.
    for (const qsizetype size : {qsizetype(3000), qsizetype(300000)}) {
        SCOPED_TRACE(size);
        // The limit and the ignored signal belong to a process, so a child takes them on and the
        // test program's own later writes stay unrestricted.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of killing
            // Soft and hard limit in bytes; a write may fill the file up to 1024 and fails beyond
            // that.
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // The outcome travels back as the exit code: 1 is the wanted failure with a reason.
            // _exit ends the child at once, so the QTemporaryDir destructor does not run there and
            // delete the folder the parent is about to inspect.
            const auto written = writeFileAtomically(path, QByteArray(size, 'x'));
            ::_exit(written ? 0 : (written.error().isEmpty() ? 2 : 1));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // False if a signal killed the child, in which case the exit status below would mean
        // nothing.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "0: reported as written, 2: failed without a reason";
        EXPECT_EQ(*readWholeFile(path), QByteArray("{\"old\": \"kept\"}"));
        // The failed write must also have cleared away its own partial file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.json")});
    }
}

TEST(AtomicFile, OwnFilesArePrivateAndTheUsersKeepTheirModeAndLinks)
{
    QTemporaryDir dir;
    // Gives the permission bits without the file type. A failed stat yields mode_t(-1), which
    // matches none of the modes expected below. stat follows links, so a link would report its
    // target's mode.
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    };
    const QString own = dir.filePath(QStringLiteral("flags.json"));
    ASSERT_TRUE(writeFileAtomically(own, "{}", FileAccess::asBefore).has_value());
    ::chmod(QFile::encodeName(own).constData(), 0644);
    // Without the third argument the write uses the private mode, so the 0644 just set must not be
    // carried over to the new content.
    ASSERT_TRUE(writeFileAtomically(own, "{}").has_value());
    EXPECT_EQ(mode(own), 0600u) << "an older, readable file is made private";

    const QString script = dir.filePath(QStringLiteral("run.sh"));
    ASSERT_TRUE(writeFileAtomically(script, "#!/bin/sh\n", FileAccess::asBefore).has_value());
    // The umask can only be read by setting it, so it is set to 0 and put back straight away. With
    // a mask of 022 the new file is expected to be 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode(script), 0666u & ~mask) << "a new file of the user's follows the umask";
    ::chmod(QFile::encodeName(script).constData(), 0750);
    const QString link = dir.filePath(QStringLiteral("link.sh"));
    ASSERT_TRUE(QFile::link(script, link));
    // Writing through the link must replace the target's content, not the link. 0750 has execute
    // bits that a new file's 0666 could not supply, so finding it afterwards shows the old mode
    // was carried over.
    ASSERT_TRUE(writeFileAtomically(link, "#!/bin/sh\nexit 0\n", FileAccess::asBefore).has_value());
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays and names the new content";
    EXPECT_EQ(*readWholeFile(script), QByteArray("#!/bin/sh\nexit 0\n"));
    EXPECT_EQ(mode(script), 0750u);
}

TEST(AtomicFile, WriteIntoAMissingFolderFailsWithAReason)
{
    QTemporaryDir dir;
    // The parent folder does not exist and the writer must not create it; the caller gets an error
    // text instead.
    auto result = writeFileAtomically(dir.filePath(QStringLiteral("missing/a.json")), "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().isEmpty());
}

TEST(AtomicFile, ReadJsonReportsWhereTheSyntaxBreaks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.json"));
    // The text is six characters long and stops where a value should follow, so the reported
    // position 6 is the end of the input, counted from zero.
    ASSERT_TRUE(writeFileAtomically(path, "{\"a\": ").has_value());
    auto doc = readJsonFile(path);
    ASSERT_FALSE(doc.has_value());
    EXPECT_TRUE(doc.error().endsWith(QStringLiteral(" na posição 6"))) << doc.error().toStdString();
}

TEST(PathText, TildeStandardFormAndParents)
{
    // Each row feeds one input to three functions that work independently. Only expandTilde gives
    // "~" a meaning; standardized treats it as an ordinary name below the current folder.
    struct Case {
        const char *name;
        QString in;
        QString expanded; // with the home folder /home/ana
        QString standardized;
        QString parent; // parentPath, textual
    };
    // The parent is found by dropping the last component and nothing else: "~/src/../x/" loses its
    // closing slash and "x" and keeps "..". standardized does resolve dots, so "/a//b/./c/.."
    // becomes "/a/b". A name without a slash has the current folder as its parent, and ".." at the
    // root stays at the root.
    const Case cases[] = {
        {"home_alone", u"~"_qs, u"/home/ana"_qs, QDir::currentPath() + u"/~"_qs, QDir::currentPath()},
        {"under_home", u"~/src/../x/"_qs, u"/home/ana/src/../x/"_qs, QDir::currentPath() + u"/~/x"_qs, u"~/src/.."_qs},
        {"other_users_home_stays", u"~bia/x"_qs, u"~bia/x"_qs, QDir::currentPath() + u"/~bia/x"_qs, u"~bia"_qs},
        {"dots_and_repeated_slashes", u"/a//b/./c/.."_qs, u"/a//b/./c/.."_qs, u"/a/b"_qs, u"/a//b/./c"_qs},
        {"nothing_above_the_root", u"/../../etc"_qs, u"/../../etc"_qs, u"/etc"_qs, u"/../.."_qs},
        {"root", u"/"_qs, u"/"_qs, u"/"_qs, u"/"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathText::expandTilde(c.in, u"/home/ana"_qs), c.expanded);
        EXPECT_EQ(PathText::standardized(c.in), c.standardized);
        EXPECT_EQ(PathText::parentPath(c.in), c.parent);
    }
    // A closing slash does not count as a further level, and the root is its own parent.
    EXPECT_EQ(PathText::parentOf(u"/a/b/c.txt/"_qs), u"/a/b"_qs);
    EXPECT_EQ(PathText::parentOf(u"/"_qs), u"/"_qs);
    // Without a second argument the user's real home folder is used.
    EXPECT_EQ(PathText::expandTilde(u"~/x"_qs), QDir::homePath() + u"/x"_qs);
}

TEST(Graphemes, CountAndCutByUserPerceivedCharacters)
{
    // "e" + combining acute, a flag (two code points, four UTF-16 units), CR LF.
    const QString text = QStringLiteral("ae\u0301\U0001F1E7\U0001F1F7\r\nz");
    // Five characters from ten UTF-16 units: "a" (1), "e" with its accent (2), the flag (4), CR LF
    // (2) and "z" (1).
    EXPECT_EQ(Graphemes::count(text), 5);
    // Two characters are three units here; cutting by units would have separated the accent from
    // its letter.
    EXPECT_EQ(Graphemes::prefix(text, 2), QStringLiteral("ae\u0301"));
    EXPECT_EQ(Graphemes::suffix(text, 2), QStringLiteral("\r\nz"));
    // Asking for more characters than there are returns the whole text.
    EXPECT_EQ(Graphemes::prefix(text, 99), text);
    EXPECT_EQ(Graphemes::count(QStringLiteral("plain ascii")), 11);
}

// The cursor reads the finder over short stretches only; its answers must be the
// finder's over the whole text, where a script run's own cluster rules (Thai, Indic),
// flag pairing and CR LF depend on what came long before.
TEST(GraphemeCursor, AgreesWithTheFinderOverTheWholeText)
{
    // The empty string at the end checks that both walks cope with a text whose only boundary is
    // 0.
    std::vector<QString> texts = {
        QStringLiteral("plain text, nothing else"),
        QStringLiteral("ab\r\ncd"),
        QStringLiteral("नमस्ते 📌\r\n- 🇧🇷🇺🇸 x"),         // CR LF and an emoji inside an Indic run
        QStringLiteral("ภาษาไทย  กำ abc น้ำ"),
        QStringLiteral("🇧🇷🇧 x🇺🇸"),
        QStringLiteral("e\u0301 \u0301x \u0600a ©\u200D🔥 👨\u200D👩\u200D👧 👍🏽"),
        QString(),
    };
    // A fixed seed repeats the same engine sequence on each run, so a failing text can be met
    // again. The length argument below grows from 1 to 1 + 59 * 40 = 2361.
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i)
        texts.push_back(test::mixedScriptText(rng, 1 + i * 40));
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const QString &text = texts[t];
        SCOPED_TRACE("text " + std::to_string(t) + ": " + text.left(80).toStdString());
        // The reference list includes 0 and the end of the text, as the walk below does.
        const std::vector<qsizetype> expected = test::finderBoundaries(text);
        // Step by one character from the start.
        std::vector<qsizetype> walked{0};
        GraphemeCursor cursor(text);
        // Each step starts from the boundary the previous one returned, so a wrong answer carries
        // on into the later ones. The loop ends only if advance moves forward while it is short of
        // the end.
        while (walked.back() < text.size())
            walked.push_back(cursor.advance(walked.back(), 1));
        ASSERT_EQ(walked, expected);
        // Long steps and look-ups in any order.
        GraphemeCursor jumping(text);
        // Reaches two units past the end, where lower_bound finds nothing and the cursor has to
        // answer with the text's size.
        std::uniform_int_distribution<qsizetype> unit(0, text.size() + 2);
        // The subtraction needs a non-empty list. That holds because walked starts with 0 and the
        // assertion above found the lists equal.
        std::uniform_int_distribution<std::size_t> index(0, expected.size() - 1);
        for (int probe = 0; probe < 200; ++probe) {
            const qsizetype u = unit(rng);
            const auto at = std::lower_bound(expected.begin(), expected.end(), u);
            ASSERT_EQ(jumping.boundaryAtOrAfter(u), at == expected.end() ? text.size() : *at) << "unit " << u;
            const std::size_t from = index(rng);
            // From 0 to 49 characters: zero must stay on the same boundary, and a count running
            // past the end must stop there. With five boundaries, index 3 plus 10 is cut to index
            // 4, the last one.
            const qsizetype count = qsizetype(rng() % 50);
            ASSERT_EQ(jumping.advance(expected[from], count), expected[std::min(from + std::size_t(count), expected.size() - 1)])
                << "from " << expected[from] << " by " << count;
        }
    }
}

// The micro sign is a Latin-1 character whose folded form, U+03BC, is not, so the shortcut may not
// assume that its result stays within Latin-1.
TEST(TextFolding, LatinTextFoldsAsTheFullFoldingDoes)
{
    // Latin-1 text takes a per-character shortcut; text beyond it the full road.
    EXPECT_EQ(TextFolding::fold(QStringLiteral("Ação ÇÃO Úmido ÿ µ")), QStringLiteral("acao cao umido y \u03BC"));
    // The digraph becomes its own lower-case form and is not split into two letters. An accent
    // goes whether it is part of the letter or a separate combining mark.
    EXPECT_EQ(TextFolding::fold(QStringLiteral("Ǆ Ẽ e\u0301")), QStringLiteral("ǆ e e"));
    EXPECT_EQ(TextFolding::fold(QString()), QString());
}

TEST(DateCoding, ReferenceDateSecondsRoundTrip)
{
    // A whole number of seconds, which a double holds exactly, so the round trip can be compared
    // for equality.
    const QDateTime t = QDateTime::fromString(QStringLiteral("2024-05-01T14:03:27Z"), Qt::ISODate);
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(QDateTime::fromString(QStringLiteral("2001-01-01T00:00:00Z"),
                                                                     Qt::ISODate)),
                     0.0);
    EXPECT_EQ(fromSecondsSinceReferenceDate(secondsSinceReferenceDate(t)), t);
    EXPECT_EQ(iso8601(t), QStringLiteral("2024-05-01T14:03:27Z"));
    EXPECT_EQ(parseIso8601(u"2024-05-01T14:03:27Z"), t);
}

TEST(AppPaths, BaseFolderFollowsAnAbsoluteXdgDataHomeOnly)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The variable changes between the calls below, so baseDirectory has to read it anew and not
    // keep its first answer.
    qputenv("XDG_DATA_HOME", "/tmp/orv-data");
    EXPECT_EQ(AppPaths::baseDirectory(), QStringLiteral("/tmp/orv-data/OrvOperator"));
    EXPECT_EQ(AppPaths::groupContainerDirectory(),
              QStringLiteral("/tmp/orv-data/QZ4T7W2RDM.group.com.vorda.orvaneterm"));
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(AppPaths::baseDirectory(), QDir::homePath() + QStringLiteral("/.local/share/OrvOperator"));
    qputenv("XDG_DATA_HOME", saved);
}

TEST(AppPaths, GroupContainerNeedsAnAbsoluteFolderToLiveIn)
{
    // A null pointer stands for an unset variable, and nullopt for having no usable folder. The
    // row with "/d/" and the one with "/" check that a closing slash does not lead to a doubled
    // one.
    struct Case { const char *name; const char *xdg; const char *home; std::optional<std::string> expected; };
    const Case cases[] = {
        {"absolute data home wins", "/d/", "/h", "/d/QZ4T7W2RDM.group.com.vorda.orvaneterm"},
        {"relative data home falls back to home", "rel", "/h", "/h/.local/share/QZ4T7W2RDM.group.com.vorda.orvaneterm"},
        {"root as data home", "/", nullptr, "/QZ4T7W2RDM.group.com.vorda.orvaneterm"},
        {"no absolute folder at all", "", "relative", std::nullopt},
        {"nothing set", nullptr, nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupContainerPath::resolve(c.xdg, c.home), c.expected);
    }
}

TEST(AppPaths, PrivateDirectoryIsOwnerOnly)
{
    QTemporaryDir dir;
    // Two levels are missing, so both "a" and "b" have to be created, and the loop below checks
    // both.
    const QString path = dir.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(AppPaths::ensurePrivateDirectory(path));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &folder : {path, dir.filePath(QStringLiteral("a"))}) {
        SCOPED_TRACE(folder.toStdString());
        const auto perms = QFile::permissions(folder);
        EXPECT_FALSE(perms & others) << "the parent it had to make as well";
        // testFlags asks for all three owner bits together; without the execute bit the folder
        // could not be entered.
        EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
}

// One os-release text with the name expected from it; nullopt means the text gives no usable name.
struct OsReleaseCase {
    const char *name;
    QByteArray text;
    std::optional<QString> prettyName;
};

class OsReleaseNames : public ::testing::TestWithParam<OsReleaseCase> {};

TEST_P(OsReleaseNames, ComeFromThePrettyNameLineWithoutQuotes)
{
    EXPECT_EQ(SystemFacts::prettyName(GetParam().text), GetParam().prettyName);
}

// Single quotes keep backslashes as they are, while double quotes resolve \" and \$. The row
// ending in CR LF checks that the carriage return stays out of the name. A commented line or a
// plain NAME does not count, and an empty value is treated as no name.
INSTANTIATE_TEST_SUITE_P(
    SystemFacts, OsReleaseNames,
    ::testing::Values(
        OsReleaseCase{"double_quoted", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
                      QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
        OsReleaseCase{"single_quoted_keeps_backslashes", "PRETTY_NAME='Arch \\Linux'\n", QStringLiteral("Arch \\Linux")},
        OsReleaseCase{"escapes_inside_double_quotes", "PRETTY_NAME=\"Say \\\"hi\\\" for \\$5\"\r\n",
                      QStringLiteral("Say \"hi\" for $5")},
        OsReleaseCase{"unquoted", "PRETTY_NAME=Alpine\n", QStringLiteral("Alpine")},
        OsReleaseCase{"commented_out_or_another_key", "#PRETTY_NAME=\"Old\"\nNAME=\"Fedora\"\n", std::nullopt},
        OsReleaseCase{"empty_value", "PRETTY_NAME=\"\"\n", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SystemFacts, UserShellIsAnExecutableShellVariableElseZshElseBash)
{
    const QByteArray saved = qgetenv("SHELL");
    // Worked out the way the function should choose, so the test holds on machines with and
    // without zsh.
    const QString fallback =
        QFileInfo(QStringLiteral("/bin/zsh")).isExecutable() ? QStringLiteral("/bin/zsh") : QStringLiteral("/bin/bash");
    qputenv("SHELL", "/bin/sh");
    EXPECT_EQ(SystemFacts::userShell(), QStringLiteral("/bin/sh"));
    qputenv("SHELL", "/nonexistent/shell");
    EXPECT_EQ(SystemFacts::userShell(), fallback);
    qunsetenv("SHELL");
    EXPECT_EQ(SystemFacts::userShell(), fallback);
    // qgetenv returns a null array for an unset variable, so a variable that was unset before
    // stays unset and an empty one is set back to empty.
    if (!saved.isNull())
        qputenv("SHELL", saved);
}

} // namespace

namespace orv {
namespace {

// GLib's loop is given up only where Qt will not load the GTK theme, whose native
// dialogs would freeze without it.
TEST(GtkThemeCheck, KeepsGlibWhereQtLoadsTheGtkTheme)
{
    struct Case {
        const char *name;
        GtkThemeFacts facts;
        bool wanted;
    };
    // The facts are given in the order theme name, desktop list, plugin present. A named theme
    // outweighs the desktop: gtk3 on KDE is wanted, qt6ct is not. GNOME without the plugin is
    // refused, as is an empty desktop list with no theme named.
    const Case cases[] = {
        {"gnome_with_the_plugin", {{}, QStringLiteral("GNOME"), true}, true},
        {"a_desktop_list_naming_a_gtk_desktop", {{}, QStringLiteral("ubuntu:GNOME"), true}, true},
        {"lower_case_desktop", {{}, QStringLiteral("xfce"), true}, true},
        {"gnome_without_the_plugin", {{}, QStringLiteral("GNOME"), false}, false},
        {"kde", {{}, QStringLiteral("KDE"), true}, false},
        {"gtk_theme_named_on_kde", {QStringLiteral("gtk3"), QStringLiteral("KDE"), true}, true},
        {"other_theme_named_on_kde", {QStringLiteral("qt6ct"), QStringLiteral("KDE"), true}, false},
        {"no_desktop_at_all", {{}, {}, true}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gtkThemeWanted(c.facts), c.wanted);
    }
}

} // namespace

TEST(DelayTimer, ARestartOrAStopDropsTheEarlierFiringAndARepeatingOneRearms)
{
    using std::chrono::milliseconds;
    // Time moves only through advance, so the results do not depend on the machine's speed. The
    // source and the context are declared before the timer and so outlive it.
    test::ManualTimerSource timers;
    QObject context;
    int fired = 0;
    DelayTimer timer(&context, [&] { ++fired; }, &timers);
    timer.start(milliseconds(100));
    timers.advance(milliseconds(60));
    // Started without an interval, it keeps the 100 ms. The restart at 60 moves the firing from
    // 100 to 160, so nothing has fired at 120 and the further 40 ms bring it.
    timer.start(); // again, from now
    timers.advance(milliseconds(60));
    EXPECT_EQ(fired, 0) << "the first start was undone";
    EXPECT_TRUE(timer.isActive());
    timers.advance(milliseconds(40));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());

    // stop() comes before any time passes, so even 500 ms later the count stays at 1.
    timer.start();
    timer.stop();
    timers.advance(milliseconds(500));
    EXPECT_EQ(fired, 1);

    timer.setRepeating(true);
    timer.start(milliseconds(10));
    // One advance has to deliver every firing that falls due within it: at 10, 20 and 30 ms, which
    // takes the count from 1 to 4.
    timers.advance(milliseconds(35));
    EXPECT_EQ(fired, 4);
    EXPECT_TRUE(timer.isActive());
    timer.stop();
    timers.advance(milliseconds(100));
    EXPECT_EQ(fired, 4);

    // Neither a gone timer nor one whose context is gone fires.
    {
        // Destroyed at the end of this block while its firing is still pending.
        DelayTimer gone(&context, [&] { ++fired; }, &timers);
        gone.start(milliseconds(5));
    }
    auto owner = std::make_unique<QObject>();
    // Outlives its context, which is reset before the 5 ms are over. The advance by 10 ms passes
    // the due time of both timers, so a firing left in the source would raise the count.
    DelayTimer orphan(owner.get(), [&] { ++fired; }, &timers);
    orphan.start(milliseconds(5));
    owner.reset();
    timers.advance(milliseconds(10));
    EXPECT_EQ(fired, 4);
}

} // namespace orv
