/*
 * The tests write TerminalBlock lists through a TerminalBlockArchive into a temporary folder, one
 * JSON file per tab, and then load them back or look at the raw bytes. Saves and loads return
 * futures: a test that opens a file itself waits for the save first, while a load already sees the
 * saves asked for before it. A file that cannot be understood is kept as it is, and later saves
 * for that tab do not touch it. The last groups need no archive and check the record's own helpers
 * and the search on blocks in memory.
 */
#include "terminal/TerminalBlockArchive.h"
#include "terminal/TerminalBlockSearch.h"

#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string_view>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

const QUuid kTab = QUuid::fromString(u"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
const QUuid kOtherTab = QUuid::fromString(u"F0E1D2C3-B4A5-4697-8879-6A5B4C3D2E1F");

// Offsets count from one fixed moment in UTC, so start order follows the numbers a test passes:
// at(3) comes before at(5) whatever the clock or local zone says.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, QTimeZone::utc());
}

// Gives a finished block that ran for two seconds with status 0 and has a fresh id on each call.
// Tests that need a running or an agent block change the fields afterwards.
TerminalBlock block(const QString &command, qint64 startSeconds, const QUuid &tab = kTab)
{
    TerminalBlock b;
    b.id = QUuid::createUuid();
    b.tabId = tab;
    b.command = command;
    b.startedAt = at(startSeconds);
    b.finishedAt = at(startSeconds + 2);
    b.exitCode = 0;
    return b;
}

class Archive : public ::testing::Test {
protected:
    // Declared before the writer, so the folder is removed after the writer has been destroyed.
    QTemporaryDir tmp;
    StoreWriter writer;
    QString folder() const { return tmp.filePath(u"blocks"_s); }
    // File names use the upper-case id text; on a file system that tells case apart, a lower-case
    // name is another file.
    QString fileOf(const QUuid &tab) const { return folder() + u'/' + uuidText(tab) + u".json"; }
    // Creates the folder first, because a test may place a file before an archive has written
    // anything. A failed ASSERT here leaves this helper but not the calling test.
    void put(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(writeFileAtomically(path, bytes).has_value());
    }
    // A file that cannot be read gives empty bytes, the same as an empty file, so expectations
    // compare with non-empty content.
    QByteArray bytesOf(const QString &path) const { return readWholeFile(path).value_or(QByteArray()); }
};

TEST_F(Archive, BlocksRoundTripWithEveryFieldAndTheStoredForm)
{
    TerminalBlockArchive archive(folder(), writer);
    TerminalBlock running = block(u"tail -f /var/log/syslog"_s, 0);
    running.finishedAt.reset();
    running.exitCode.reset();
    // The 123 milliseconds check that the stored number of seconds keeps its fraction.
    running.startedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc());
    TerminalBlock agent = block(u"echo \"ação\" | tr a-z A-Z"_s, 10);
    agent.workingDirectory = u"/home/ana/projetos"_s;
    agent.exitCode = -9;
    agent.output = u"AÇÃO\nline \"two\"\t\\"_s;
    agent.outputTruncated = true;
    agent.redactedSecrets = {u"token do GitHub"_s, u"chave da AWS"_s};
    agent.agentRunId = QUuid::createUuid();
    const QList<TerminalBlock> blocks{running, agent};

    archive.save(blocks, kTab).waitForFinished();
    EXPECT_EQ(archive.load(kTab).result(), blocks);

    // Compact, one array, no tab id inside, upper-case ids, seconds since 2001.
    const QByteArray raw = bytesOf(fileOf(kTab));
    EXPECT_FALSE(raw.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(raw).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject first = array[0].toObject();
    // Optional fields without a value are left out instead of being written as null, so the
    // running block has no exitCode, finishedAt, workingDirectory or agentRunId. The empty output
    // and the false flag are still written. QJsonObject returns its keys sorted, which is why the
    // expected list is alphabetical.
    EXPECT_EQ(first.keys(), (QStringList{u"command"_s, u"id"_s, u"output"_s, u"outputTruncated"_s,
                                         u"redactedSecrets"_s, u"startedAt"_s}));
    EXPECT_EQ(first[u"id"].toString(), uuidText(running.id));
    EXPECT_DOUBLE_EQ(first[u"startedAt"].toDouble(), secondsSinceReferenceDate(running.startedAt));
    EXPECT_EQ(array[1].toObject()[u"agentRunId"].toString(), uuidText(*agent.agentRunId));
}

TEST_F(Archive, AnEmptyListIsAnEmptyArrayAndLoadsSilently)
{
    TerminalBlockArchive archive(folder(), writer);
    archive.save({}, kTab).waitForFinished();
    EXPECT_EQ(bytesOf(fileOf(kTab)), "[]");
    // Starts after the save, so the silence asserted below is about the two loads.
    test::LogCapture log;
    EXPECT_TRUE(archive.load(kTab).result().isEmpty());
    EXPECT_TRUE(archive.load(kOtherTab).result().isEmpty()); // no file at all
    EXPECT_TRUE(log.messages(u"persistence"_s).isEmpty());
}

TEST_F(Archive, OnlyTheNewest500AreKept)
{
    TerminalBlockArchive archive(folder(), writer);
    QList<TerminalBlock> blocks;
    // One block over the limit: "1" is the oldest and is dropped, which leaves "2" to "501", 500
    // blocks in their old order.
    for (int i = 1; i <= 501; ++i)
        blocks.append(block(QString::number(i), i));
    archive.save(blocks, kTab).waitForFinished();
    const QList<TerminalBlock> loaded = archive.load(kTab).result();
    ASSERT_EQ(loaded.size(), 500);
    EXPECT_EQ(loaded.front().command, u"2"_s);
    EXPECT_EQ(loaded.back().command, u"501"_s);
}

TEST_F(Archive, MissingKeysTakeTheirDefaults)
{
    // The id is in lower case and the exit code is an explicit null, which has to read like an
    // absent key.
    put(fileOf(kTab), R"([{"id":"6f1c2a4e-0b7d-4c3a-9e51-2d8f3b6a7c10","command":"ls","exitCode":null}])");
    TerminalBlockArchive archive(folder(), writer);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QList<TerminalBlock> loaded = archive.load(kTab).result();
    ASSERT_EQ(loaded.size(), 1);
    const TerminalBlock &b = loaded.front();
    // The record holds no tab id, so it must come from the tab that was asked for.
    EXPECT_EQ(b.tabId, kTab);
    EXPECT_EQ(uuidText(b.id), u"6F1C2A4E-0B7D-4C3A-9E51-2D8F3B6A7C10"_s);
    EXPECT_EQ(b.command, u"ls"_s);
    EXPECT_TRUE(b.output.isEmpty());
    EXPECT_FALSE(b.outputTruncated);
    EXPECT_TRUE(b.redactedSecrets.isEmpty());
    EXPECT_FALSE(b.exitCode);
    EXPECT_TRUE(b.isRunning());
    // Without a stored start the time of loading is used. The bound allows one second of slack.
    EXPECT_GE(b.startedAt, before.addSecs(-1));
}

struct BadFile {
    // Becomes part of the test name, so it must be unique and made of letters, digits and
    // underscores.
    std::string_view name;
    QByteArray content;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from Archive.
class UnreadableFiles : public Archive, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UnreadableFiles, AreLoggedLoadedEmptyAndNeverWrittenOver)
{
    put(fileOf(kTab), GetParam().content);
    test::LogCapture log;
    {
        TerminalBlockArchive archive(folder(), writer);
        EXPECT_TRUE(archive.load(kTab).result().isEmpty());
        // Both saves carry valid blocks and still must not reach the file, since the load before
        // them could not read it. The refusal is per tab, as the save for kOtherTab shows.
        archive.save({block(u"ls"_s, 1)}, kTab).waitForFinished();
        archive.save({block(u"ls"_s, 1), block(u"pwd"_s, 2)}, kTab).waitForFinished();
        archive.save({block(u"other"_s, 1, kOtherTab)}, kOtherTab).waitForFinished(); // other tabs still save
        EXPECT_EQ(archive.load(kOtherTab).result().size(), 1);
    }
    EXPECT_EQ(bytesOf(fileOf(kTab)), GetParam().content);
    EXPECT_TRUE(log.contains(u"persistence"_s, u"Blocks da aba "_s + uuidText(kTab) + u" ilegíveis; arquivo preservado"_s));
}

// One bad value makes the whole file unreadable, even when an element before it is fine, as with
// {"command":"ls"} followed by 3. The exit code 4294967296 is 2 to the power of 32; cut to 32 bits
// it would become 0 and look like success, so it has to be refused instead.
INSTANTIATE_TEST_SUITE_P(
    Archive, UnreadableFiles,
    ::testing::Values(BadFile{"not_json", "[{\"id\":"}, BadFile{"an_object_not_an_array", "{}"},
                      BadFile{"a_date_written_as_text", R"([{"command":"ls","startedAt":"2024-05-01T10:00:00Z"}])"},
                      BadFile{"an_id_that_does_not_parse", R"([{"id":"nope"}])"},
                      BadFile{"an_exit_code_with_a_fraction", R"([{"exitCode":1.5}])"},
                      BadFile{"an_exit_code_beyond_32_bits", R"([{"exitCode":4294967296}])"},
                      BadFile{"a_secret_name_that_is_a_number", R"([{"redactedSecrets":[1]}])"},
                      BadFile{"an_element_that_is_not_an_object", R"([{"command":"ls"}, 3])"}),
    [](const auto &info) { return std::string(info.param.name); });

// Here the save is the archive's first contact with the file, so it must examine what is there by
// itself and cannot rely on an earlier load.
TEST_F(Archive, ASaveBeforeAnyLoadDoesNotReplaceAnUnreadableFile)
{
    put(fileOf(kTab), "garbage");
    test::LogCapture log;
    TerminalBlockArchive archive(folder(), writer);
    archive.save({block(u"ls"_s, 1)}, kTab).waitForFinished();
    EXPECT_EQ(bytesOf(fileOf(kTab)), "garbage");
    EXPECT_TRUE(log.contains(u"persistence"_s, u"ilegíveis; arquivo preservado"_s));
}

TEST_F(Archive, SavesLandInTheOrderTheyWereAsked)
{
    TerminalBlockArchive archive(folder(), writer);
    QList<TerminalBlock> blocks;
    // Each save is one block longer than the one before. If two of them changed places, a shorter
    // list would end up in the file, and the load must find all 60.
    for (int i = 0; i < 60; ++i) {
        blocks.append(block(QString::number(i), i));
        archive.save(blocks, kTab); // not awaited, as the recorder does
    }
    EXPECT_EQ(archive.load(kTab).result(), blocks);
}

TEST_F(Archive, LoadAllTakesTheNewestOfEachTabInStartOrder)
{
    TerminalBlockArchive archive(folder(), writer);
    archive.save({block(u"a1"_s, 1), block(u"a2"_s, 3), block(u"a3"_s, 5)}, kTab).waitForFinished();
    archive.save({block(u"b1"_s, 2, kOtherTab), block(u"b2"_s, 4, kOtherTab), block(u"b3"_s, 6, kOtherTab)},
                 kOtherTab)
        .waitForFinished();
    const QByteArray valid = bytesOf(fileOf(kTab));
    // These files hold valid blocks, so the name alone keeps them out: a wrong extension, a base
    // name that is no id, and an extension in capitals.
    put(folder() + u"/notes.txt"_s, valid);
    put(folder() + u"/not-an-id.json"_s, valid);
    put(folder() + u'/' + uuidText(QUuid::createUuid()) + u".JSON"_s, valid);
    // Listed, but read back under its upper-case name, which this file system keeps apart.
    put(folder() + u'/' + uuidText(QUuid::createUuid()).toLower() + u".json"_s, valid);

    QStringList commands;
    for (const TerminalBlock &b : archive.loadAll(2).result())
        commands << b.command;
    // The limit of 2 applies to each tab, leaving a2 and a3 (starts 3 and 5) and b2 and b3 (4 and
    // 6). Merged by start time they alternate, so joining the tabs one after the other would fail.
    EXPECT_EQ(commands, (QStringList{u"a2"_s, u"b2"_s, u"a3"_s, u"b3"_s}));
    EXPECT_TRUE(archive.loadAll(0).result().isEmpty());
}

// ---------------------------------------------------------------------------------
// The record itself

TEST(TerminalBlockRecord, LineCountCountsLineFeedsPlusOne)
{
    // Empty output has no lines, although the plus one would give 1. A line feed that follows a
    // carriage return is not counted: "a\nb\r\nc" has one that stands alone, which gives 2.
    const std::pair<QString, qsizetype> cases[] = {
        {u""_s, 0}, {u"a"_s, 1}, {u"a\n"_s, 2}, {u"\n\n"_s, 3}, {u"a\r\nb"_s, 1}, {u"a\nb\r\nc"_s, 2}};
    for (const auto &[output, lines] : cases) {
        TerminalBlock b;
        b.output = output;
        EXPECT_EQ(b.outputLineCount(), lines) << output.toStdString();
    }
}

TEST(TerminalBlockRecord, RunningMeansNoEndTimeAndBlocksRerun)
{
    TerminalBlock b = block(u"make"_s, 0);
    EXPECT_FALSE(b.isRunning());
    EXPECT_TRUE(b.canRerun());
    b.finishedAt.reset(); // an exit code does not make it finished
    EXPECT_TRUE(b.isRunning());
    EXPECT_FALSE(b.canRerun());
    // A finished block still needs a command before it can be run again.
    TerminalBlock empty = block(QString(), 0);
    EXPECT_FALSE(empty.canRerun());
}

TEST(TerminalBlockRecord, BlocksDifferingInOneFieldAreNotEqual)
{
    const TerminalBlock b = block(u"ls"_s, 0);
    TerminalBlock secrets = b;
    secrets.redactedSecrets = {u"chave da AWS"_s};
    TerminalBlock agent = b;
    agent.agentRunId = QUuid::createUuid();
    EXPECT_NE(b, secrets);
    EXPECT_NE(b, agent);
    EXPECT_EQ(b, TerminalBlock(b));
}

TEST(TerminalBlockRecord, HomeIsShownAsTildeOnlyOnAWholeFolderName)
{
    const std::pair<QString, QString> cases[] = {
        {u"/home/ana"_s, u"~"_s},
        {u"/home/ana/src/app"_s, u"~/src/app"_s},
        {u"/home/ana2/src"_s, u"/home/ana2/src"_s}, // used to read "~2/src"
        {u"/home/an"_s, u"/home/an"_s},
        {u"/srv"_s, u"/srv"_s},
    };
    for (const auto &[path, shown] : cases)
        EXPECT_EQ(workingFolderText(path, u"/home/ana"_s), shown) << path.toStdString();
    // A slash at the end of the home folder must not swallow the separator after the tilde.
    EXPECT_EQ(workingFolderText(u"/home/ana/x"_s, u"/home/ana/"_s), u"~/x"_s);
    // With the root as home nothing is shortened, otherwise every absolute path would begin with a
    // tilde.
    EXPECT_EQ(workingFolderText(u"/etc"_s, u"/"_s), u"/etc"_s);
}

// ---------------------------------------------------------------------------------
// Search

TEST(BlockSearch, IgnoresCaseAndAccentsAndQuotesTheFirstMatchingLine)
{
    TerminalBlock byCommand = block(u"grep -r configuração ."_s, 1);
    TerminalBlock byOutput = block(u"cat notas.md"_s, 2);
    // The match sits on the third line, which is quoted without the blanks and tabs around it. The
    // match on the fourth line is not used.
    byOutput.output = u"# Notas\n\n  \tCONFIGURAÇÃO do servidor \t\noutra Configuração\n"_s;
    TerminalBlock neither = block(u"ls"_s, 3);
    // Holds just the beginning of the search text, which is not a match.
    neither.output = u"config"_s;
    const auto hits = TerminalBlockSearch::search(u"CONFIGURACAO"_s, {byCommand, byOutput, neither}, 10);
    ASSERT_EQ(hits.size(), 2);
    // The blocks go in oldest first and come out newest first, so the output match from second 2
    // precedes the command match from second 1. A match in the command quotes no line.
    EXPECT_EQ(hits[0], (TerminalBlockSearch::Hit{byOutput, u"CONFIGURAÇÃO do servidor"_s, false}));
    EXPECT_EQ(hits[1], (TerminalBlockSearch::Hit{byCommand, std::nullopt, true}));
}

TEST(BlockSearch, NewestFirstLimitedAfterTheWholeVisit)
{
    const QList<TerminalBlock> blocks{block(u"make one"_s, 1), block(u"make two"_s, 2), block(u"ls"_s, 3)};
    // Stopping at the first match in list order would return "make one"; the limit has to be
    // applied after sorting.
    const auto hits = TerminalBlockSearch::search(u"make"_s, blocks, 1);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].block.command, u"make two"_s);
    // An empty search text finds nothing instead of matching every block.
    EXPECT_TRUE(TerminalBlockSearch::search(QString(), blocks, 10).isEmpty());
    EXPECT_TRUE(TerminalBlockSearch::search(u"make"_s, blocks, 0).isEmpty());
}

} // namespace
