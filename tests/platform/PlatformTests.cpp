#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"
#include "platform/Graphemes.h"
#include "platform/SystemFacts.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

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
    const QUuid id = *parseUuid(u"3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    EXPECT_EQ(uuidText(id), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    ASSERT_TRUE(writeFileAtomically(path, "first version, longer").has_value());
    ASSERT_TRUE(writeFileAtomically(path, "second").has_value());
    EXPECT_EQ(*readWholeFile(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.json")});
}

TEST(AtomicFile, WriteIntoAMissingFolderFailsWithAReason)
{
    QTemporaryDir dir;
    auto result = writeFileAtomically(dir.filePath(QStringLiteral("missing/a.json")), "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().isEmpty());
}

TEST(AtomicFile, ReadJsonReportsWhereTheSyntaxBreaks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.json"));
    ASSERT_TRUE(writeFileAtomically(path, "{\"a\": ").has_value());
    auto doc = readJsonFile(path);
    ASSERT_FALSE(doc.has_value());
    EXPECT_TRUE(doc.error().contains(QStringLiteral("offset")));
}

TEST(Graphemes, CountAndCutByUserPerceivedCharacters)
{
    // "e" + combining acute, a flag (two code points, four UTF-16 units), CR LF.
    const QString text = QStringLiteral("ae\u0301\U0001F1E7\U0001F1F7\r\nz");
    EXPECT_EQ(Graphemes::count(text), 5);
    EXPECT_EQ(Graphemes::prefix(text, 2), QStringLiteral("ae\u0301"));
    EXPECT_EQ(Graphemes::suffix(text, 2), QStringLiteral("\r\nz"));
    EXPECT_EQ(Graphemes::prefix(text, 99), text);
    EXPECT_EQ(Graphemes::count(QStringLiteral("plain ascii")), 11);
}

TEST(DateCoding, ReferenceDateSecondsRoundTrip)
{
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
    qputenv("XDG_DATA_HOME", "/tmp/orv-data");
    EXPECT_EQ(AppPaths::baseDirectory(), QStringLiteral("/tmp/orv-data/OrvOperator"));
    EXPECT_EQ(AppPaths::groupContainerDirectory(),
              QStringLiteral("/tmp/orv-data/QZ4T7W2RDM.group.com.vorda.orvaneterm"));
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(AppPaths::baseDirectory(), QDir::homePath() + QStringLiteral("/.local/share/OrvOperator"));
    qputenv("XDG_DATA_HOME", saved);
}

TEST(AppPaths, PrivateDirectoryIsOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(AppPaths::ensurePrivateDirectory(path));
    const auto perms = QFile::permissions(path);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(perms & others);
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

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
    const QString fallback =
        QFileInfo(QStringLiteral("/bin/zsh")).isExecutable() ? QStringLiteral("/bin/zsh") : QStringLiteral("/bin/bash");
    qputenv("SHELL", "/bin/sh");
    EXPECT_EQ(SystemFacts::userShell(), QStringLiteral("/bin/sh"));
    qputenv("SHELL", "/nonexistent/shell");
    EXPECT_EQ(SystemFacts::userShell(), fallback);
    qunsetenv("SHELL");
    EXPECT_EQ(SystemFacts::userShell(), fallback);
    if (!saved.isNull())
        qputenv("SHELL", saved);
}

} // namespace
