/*
 * Tests archive handling at three levels: the parsers of listing output, the service that lists
 * and extracts, and the provider that shows an archive as a folder. The fixture packs one small
 * tree as zip, tgz and 7z with the command-line tools, and tests compare what comes back with that
 * tree. Parsers are also fed fixed text for forms that are hard to produce on demand. The provider
 * works asynchronously, so its test waits on signals before looking at its items.
 */
#include "files/ArchiveListingParsers.h"
#include "files/ArchiveService.h"
#include "files/FileItemProvider.h"
#include "support/QtPrinters.h"
#include "files/FilesTestSupport.h"

#include <QSignalSpy>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Sorting makes the result independent of the order in which a tool lists members. The slash added
// to directories, as in docs/, makes a wrong type show up as a wrong name.
QStringList pathsOf(const QList<ArchiveEntry> &entries)
{
    QStringList out;
    for (const ArchiveEntry &e : entries)
        out.append(e.path + (e.isDirectory ? u"/"_s : QString()));
    out.sort();
    return out;
}

// Real archives, made here, of a tree whose names are meant to trip tools up.
class Archives : public test::TempTree {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the files, then the archives, since each step uses
        // what the one before it made.
        TempTree::SetUp();
        put(u"src/docs/read me.txt"_s, "hello");
        put(u"src/-x"_s, "dash");
        put(u"src/star*?.txt"_s, "star");
        put(u"src/á b.txt"_s, "accent");
        // The tools are given "." and not the names: -x on its own would be read as an option, and
        // star*?.txt could be taken as a pattern.
        run(path(u"src"_s), u"zip"_s, {u"-qr"_s, path(u"a.zip"_s), u"."_s});
        run(path(u"src"_s), u"tar"_s, {u"-czf"_s, path(u"a.tgz"_s), u"."_s});
        run(path(u"src"_s), u"7z"_s, {u"a"_s, u"-bd"_s, path(u"a.7z"_s), u"."_s});
    }
    // What the listing tool prints, as the service runs it.
    QString recorded(const QString &program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Fixes the language and date format of the output whatever the user's locale is, and
        // keeps UTF-8 so that á survives.
        env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        // Standard error is left out, so warnings never reach a parser.
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Has to stay in the order QStringList::sort() gives, by character code: hyphen, d, s, then á.
    // A name added elsewhere fails the comparison.
    const QStringList expected{u"-x"_s, u"docs/"_s, u"docs/read me.txt"_s, u"star*?.txt"_s, u"á b.txt"_s};
};

TEST_F(Archives, ParsersReadWhatTheRealToolsPrint)
{
    // The zip stores plain names and tar stores them with a leading "./", yet both parsers must
    // yield the same list.
    EXPECT_EQ(pathsOf(ArchiveListing::parseUnzipListing(recorded(u"unzip"_s, {u"-l"_s, path(u"a.zip"_s)}))), expected);
    EXPECT_EQ(pathsOf(ArchiveListing::parseTarListing(recorded(u"tar"_s, {u"-tvf"_s, path(u"a.tgz"_s), u"-z"_s}))),
              expected);
    const auto sevenZip = ArchiveListing::parse7zListing(recorded(u"7z"_s, {u"l"_s, u"-slt"_s, path(u"a.7z"_s)}));
    EXPECT_EQ(pathsOf(sevenZip), expected); // the archive's own header block is no member
    const auto lsar = ArchiveListing::parseLsarJson(recorded(u"lsar"_s, {u"-j"_s, path(u"a.zip"_s)}));
    EXPECT_EQ(pathsOf(lsar), expected);

    const auto read = std::find_if(sevenZip.begin(), sevenZip.end(),
                                   [](const ArchiveEntry &e) { return e.path == u"docs/read me.txt"; });
    // Stops the test before the iterator is dereferenced if the member was not found.
    ASSERT_NE(read, sevenZip.end());
    // Five bytes is the length of "hello", written in SetUp().
    EXPECT_EQ(read->size, 5);
    EXPECT_TRUE(read->modified.has_value()); // fractional seconds are read too
}

// One row of the table below: the text a tool might print and the members it must give. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct ParserCase {
    const char *name;
    QList<ArchiveEntry> (*parse)(const QString &);
    const char *output;
    QList<ArchiveEntry> expected;
};

class ListingLines : public ::testing::TestWithParam<ParserCase> {};
TEST_P(ListingLines, BecomeMembers)
{
    const auto &c = GetParam();
    const QList<ArchiveEntry> entries = c.parse(QString::fromUtf8(c.output));
    // The loop uses one index for both lists, so a difference in length has to end the test here.
    ASSERT_EQ(entries.size(), c.expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].path, c.expected[i].path);
        EXPECT_EQ(entries[i].isDirectory, c.expected[i].isDirectory);
        EXPECT_EQ(entries[i].size, c.expected[i].size);
        // Only the presence of a date is compared, not its value.
        EXPECT_EQ(entries[i].modified.has_value(), c.expected[i].modified.has_value());
        EXPECT_EQ(entries[i].linkTarget, c.expected[i].linkTarget);
    }
}

// Stands for "a date was read"; because of the check above, its own value does not matter.
const QDateTime kSome = QDateTime(QDate(2024, 3, 14), QTime(9, 5));
// Each row fixes edge rules of one format. Unzip dates come in two orders, and a line that is no
// entry is passed over. In tar, "./up -> ../../etc" gives path "up" and that link target, "./"
// alone gives no member, and a size of "x" becomes 0. A BSD line without a name is dropped. In
// unrar, a later "Type: File" undoes "Type: Directory", and an empty name starts no member. In 7z,
// a size printed before the path still belongs to that member, and the last block counts without a
// blank line after it.
INSTANTIATE_TEST_SUITE_P(
    Archives, ListingLines,
    ::testing::Values(
        ParserCase{"unzip_us_date_and_blanks_in_name", ArchiveListing::parseUnzipListing,
                   "Archive:  x.zip\n  Length      Date    Time    Name\n---------  ---------- -----   ----\n"
                   "     1234  03-14-2024 09:05   docs/read me.txt\n        0  2024-03-14 09:05   docs/\n"
                   "  comment line\n---------                     -------\n     1234                     2 files\n",
                   {{u"docs/read me.txt"_s, false, 1234, kSome, {}}, {u"docs"_s, true, 0, kSome, {}}}},
        ParserCase{"tar_gnu_escapes_links_and_dot_slash", ArchiveListing::parseTarListing,
                   "drwxr-xr-x u/g 0 2024-03-14 09:05 ./\n"
                   "drwxr-xr-x u/g 0 2024-03-14 09:05 ./src/\n"
                   "-rw-r--r-- u/g 12 2024-03-14 09:05 ./new\\nline\n"
                   "lrwxrwxrwx u/g 0 2024-03-14 09:05 ./up -> ../../etc\n"
                   "-rw-r--r-- u/g x 2024-03-14 09:05 odd size\n",
                   {{u"src"_s, true, 0, kSome, {}},
                    {u"new\nline"_s, false, 12, kSome, {}},
                    {u"up"_s, false, 0, kSome, u"../../etc"_s},
                    {u"odd size"_s, false, 0, kSome, {}}}},
        ParserCase{"tar_bsd_form", ArchiveListing::parseTarListing,
                   "drwxr-xr-x  0 user staff 0 2024-03-14 09:05 ./src/\n-rw-r--r-- 0 u s 7 2024-03-14 09:05\n",
                   {{u"src"_s, true, 0, kSome, {}}}},
        ParserCase{"unrar_type_can_be_cleared", ArchiveListing::parseUnrarListing,
                   "  Name: docs\n  Type: Directory\n  Size: 0\n  Modified: 2024-03-14 09:05\n"
                   "  Name: a.txt\n  Type: Directory\n  Type: File\n  Size: 20\n  Name: \n",
                   {{u"docs"_s, true, 0, kSome, {}}, {u"a.txt"_s, false, 20, {}, {}}}},
        ParserCase{"7z_size_before_path_and_no_closing_line", ArchiveListing::parse7zListing,
                   "Size = 9\n\nPath = docs/a.txt\nModified = 2024-03-14 09:05\nAttributes = A -rw-r--r--\n"
                   "\nPath = d\nAttributes = D drwxr-xr-x",
                   {{u"docs/a.txt"_s, false, 9, {}, {}}, {u"d"_s, true, 0, {}, {}}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Archives, MembersWithHostileNamesComeOutExactly)
{
    const auto zip = ArchiveService::list(path(u"a.zip"_s));
    ASSERT_TRUE(zip.has_value()) << zip.error().description().toStdString();
    for (const QString &archive : {u"a.zip"_s, u"a.tgz"_s, u"a.7z"_s}) {
        SCOPED_TRACE(archive.toStdString());
        const auto members = ArchiveService::list(path(archive));
        ASSERT_TRUE(members.has_value());
        for (const ArchiveEntry &m : *members) {
            // Directories are passed over, as the comparison below reads file contents.
            if (m.isDirectory)
                continue;
            // Each archive gets an output folder of its own, so the same member from the next
            // archive does not meet an existing file.
            const QString out = path(u"out-"_s + archive + u"/"_s + m.name());
            QDir().mkpath(QFileInfo(out).absolutePath());
            const auto extracted = ArchiveService::extractEntry(m, path(archive), out);
            ASSERT_TRUE(extracted.has_value()) << m.path.toStdString() << ": " << extracted.error().description().toStdString();
            // Compared with the source file on disk, so a name taken as a pattern or an option
            // would show as wrong content.
            EXPECT_EQ(readWholeFile(out).value(), read(u"src/"_s + m.path)) << m.path.toStdString();
        }
        // Never over an existing file.
        const auto again = ArchiveService::extractEntry(ArchiveEntry{u"-x"_s, false, 4, {}, {}}, path(archive),
                                                        path(u"out-"_s + archive + u"/-x"_s));
        // The loop has already written -x to this place, so the second extraction must fail and
        // leave it alone.
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().kind, ArchiveError::Kind::writeFailed);
    }
}

TEST_F(Archives, WholeArchivesGoIntoAFreshFolder)
{
    const auto first = ArchiveService::extractAll(path(u"a.7z"_s), path(u"unpacked"_s));
    ASSERT_TRUE(first.has_value()) << first.error().description().toStdString();
    // A destination that does not exist yet is used as it is, and its path is returned.
    EXPECT_EQ(*first, path(u"unpacked"_s));
    EXPECT_EQ(read(u"unpacked/docs/read me.txt"_s), "hello");
    // The destination exists now: the next one gets a folder of its own inside it.
    const auto second = ArchiveService::extractAll(path(u"a.tgz"_s), path(u"unpacked"_s));
    ASSERT_TRUE(second.has_value());
    // The new folder is named after the archive without its extension: a.tgz gives "a".
    EXPECT_EQ(*second, path(u"unpacked/a"_s));
    EXPECT_EQ(read(u"unpacked/a/-x"_s), "dash");
    // No working folder may stay behind beside the destination. QDir::Hidden is needed, or names
    // starting with a dot would not be listed and the check would always pass.
    EXPECT_EQ(QDir(path(u"."_s)).entryList({u".orv-*"_s}, QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(Archives, MembersThatWouldLeaveTheDestinationAreRefused)
{
    put(u"evil/inside.txt"_s, "in");
    put(u"victim.txt"_s, "keep");
    // "../victim.txt" and an absolute member, stored as they are (-P).
    run(path(u"evil"_s), u"tar"_s, {u"-cPf"_s, path(u"dots.tar"_s), u"inside.txt"_s, u"../victim.txt"_s});
    // This member has a harmless name; it is the link's target that lies outside the destination.
    ASSERT_TRUE(QFile::link(u"/tmp"_s, path(u"evil/up"_s)));
    run(path(u"evil"_s), u"tar"_s, {u"-cf"_s, path(u"link.tar"_s), u"inside.txt"_s, u"up"_s});

    for (const QString &archive : {u"dots.tar"_s, u"link.tar"_s}) {
        SCOPED_TRACE(archive.toStdString());
        const auto all = ArchiveService::extractAll(path(archive), path(u"out"_s));
        ASSERT_FALSE(all.has_value());
        EXPECT_EQ(all.error().kind, ArchiveError::Kind::unsafeMember);
        // Both archives also hold the ordinary inside.txt, yet nothing is unpacked and the folder
        // is not created. One bad member refuses the whole archive.
        EXPECT_FALSE(exists(u"out"_s));
    }
    const auto one = ArchiveService::extractEntry(ArchiveEntry{u"../victim.txt"_s, false, 4, {}, {}},
                                                  path(u"dots.tar"_s), path(u"one.txt"_s));
    ASSERT_FALSE(one.has_value());
    // Extracting a single member applies the same rule to its path, even though the output name
    // given here is harmless.
    EXPECT_EQ(one.error().kind, ArchiveError::Kind::unsafeMember);
    EXPECT_EQ(read(u"victim.txt"_s), "keep");
}

TEST_F(Archives, ErrorsNameTheProblem)
{
    put(u"report.pdf"_s);
    // The extension alone decides this: a PDF is refused as an unsupported type, while broken.zip
    // below has a known extension and fails on its content.
    EXPECT_EQ(ArchiveService::list(path(u"report.pdf"_s)).error().kind, ArchiveError::Kind::unsupportedExtension);
    put(u"broken.zip"_s, "not a zip");
    const auto broken = ArchiveService::list(path(u"broken.zip"_s));
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().description().startsWith(u"Falha ao extrair: ("_s));
    // The error is built by hand, so the wording is checked whether or not the tool is installed.
    EXPECT_EQ(ArchiveError::toolNotInstalled(u"7z"_s, ArchiveKind::sevenZip).description(),
              u"Para abrir arquivos 7-Zip você precisa do utilitário '7z'. Instale via apt (ex: sudo apt install "
              u"p7zip-full) e tente novamente."_s);
    EXPECT_EQ(detectArchiveKind(u"data.TAR.GZ"_s), ArchiveKind::tarGz);
    // A plain .gz holds one compressed file and is no archive here; only the .tar.gz pair is
    // recognised, in any letter case.
    EXPECT_FALSE(detectArchiveKind(u"notes.txt.gz"_s));
}

TEST_F(Archives, AnArchiveIsBrowsedLikeAFolder)
{
    put(u"deep/a/b/c.txt"_s, "c");
    put(u"deep/top.txt"_s, "t");
    run(path(u"deep"_s), u"zip"_s, {u"-qrD"_s, path(u"deep.zip"_s), u"a"_s, u"top.txt"_s}); // -D: no folder entries
    FileItemProvider provider(path(u"."_s));
    // The spy has to exist before enterArchive() is called, or the signal could pass unseen.
    QSignalSpy entered(&provider, &FileItemProvider::archiveEntered);
    provider.enterArchive(path(u"deep.zip"_s));
    ASSERT_TRUE(entered.wait(60000));
    ASSERT_EQ(provider.items().size(), 2);
    EXPECT_EQ(provider.items().at(0).name, u"a"_s); // made up from its members, folders first
    // The id joins the archive's path and the path inside it with "#", so equal names in two
    // archives stay distinct.
    EXPECT_EQ(provider.items().at(0).id, u"archive://"_s + path(u"deep.zip"_s) + u"#a"_s);
    // Moving inside an opened archive is immediate: the items are read on the next line without
    // waiting for a signal. It can also jump down two levels at once.
    provider.navigateInsideArchive(u"a/b"_s);
    ASSERT_EQ(provider.items().size(), 1);
    EXPECT_EQ(provider.items().at(0).name, u"c.txt"_s);
    provider.navigateInsideArchive(u"nothing"_s);
    // An inner path with no members gives an empty list and no failure.
    EXPECT_TRUE(provider.items().isEmpty());

    QSignalSpy listed(&provider, &FileItemProvider::loadFinished);
    provider.exitArchive();
    ASSERT_TRUE(listed.wait(60000));
    // Leaving returns to the folder that holds the archive, and the watch on that folder is active
    // again.
    EXPECT_EQ(provider.currentPath(), QFileInfo(path(u"deep.zip"_s)).absolutePath());
    EXPECT_TRUE(provider.isWatching());

    put(u"broken.zip"_s, "no");
    QSignalSpy failed(&provider, &FileItemProvider::archiveFailed);
    provider.enterArchive(path(u"broken.zip"_s));
    ASSERT_TRUE(failed.wait(60000));
    // A failed entry must not leave the provider halfway: it still counts as being outside any
    // archive.
    EXPECT_FALSE(provider.isInsideArchive());
}

} // namespace
