/*
 * Tests, over real files in a temporary tree, what a picker request accepts, how a picker session
 * applies those rules, and a bounded file search by name. PickerRules fills the tree and builds
 * requests, which are checked by plain calls. PickerSession inherits that tree and drives live
 * sessions, whose folder listing arrives through the event loop, so a test waits for it before it
 * looks up an item. A session then goes from select or activate to confirmedPaths, which answers
 * with paths or an error. ReferenceLookup builds its own trees and checks which hits a limit lets
 * through and in what order.
 */
#include "files/FileItemProvider.h"
#include "files/OrvFilePickerRequest.h"
#include "files/FileReferenceSearch.h"
#include "files/OrvFilePickerSession.h"

#include "FilesTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace orv;
using namespace Qt::StringLiterals;
using Purpose = OrvFilePickerRequest::Purpose;

namespace {

// Gives nullopt for an answer that succeeded, so comparing with an expected error simply fails.
// Calling error() on an answer that holds a value would be undefined behaviour.
template <typename T>
std::optional<FilePickerError> errorOf(const std::expected<T, FilePickerError> &answer)
{
    return answer ? std::nullopt : std::optional(answer.error());
}

class PickerRules : public test::TempTree {
protected:
    void SetUp() override
    {
        // The base step points XDG_DATA_HOME into the temporary tree. Leaving it out would let
        // these tests work with the user's own data folder.
        TempTree::SetUp();
        folder(u"dir"_s);
        put(u"notes.txt"_s, "hello\n");
        put(u"photo.png"_s, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
        // The length must be given because the first byte is zero. Built from the bare literal,
        // the array would end there and the file would be empty.
        put(u"noext"_s, QByteArray("\x00\x01\x02\x03", 4));
        put(u"app.desktop"_s, "[Desktop Entry]\n");
    }
    OrvFilePickerRequest request(Purpose purpose, QStringList types = {}, bool multiple = false) const
    {
        // The fields are filled by position, so a change in their order in OrvFilePickerRequest
        // changes what these values mean. The tree's root is the folder a session opens on.
        return OrvFilePickerRequest{purpose, u"T"_s, std::nullopt, u"OK"_s, tmp.path(), types, multiple, false, std::nullopt};
    }
};

TEST_F(PickerRules, AcceptsByPurposeAndType)
{
    struct Case {
        Purpose purpose;
        QStringList types;
        QString entry;
        bool accepted;
    };
    // The types narrow openFiles but not openFilesAndDirectories: photo.png fails text/plain under
    // the first and passes under the second. When saving, a folder is accepted and an existing
    // file is not. The file gone.pdf is not on disk, so there is no content to look at.
    const Case cases[] = {
        {Purpose::openFiles, {}, u"notes.txt"_s, true},
        {Purpose::openFiles, {}, u"dir"_s, false},
        {Purpose::openFiles, {}, u"app.desktop"_s, true},
        {Purpose::openFiles, {u"text/plain"_s}, u"notes.txt"_s, true},
        {Purpose::openFiles, {u"text/plain"_s}, u"photo.png"_s, false},
        {Purpose::openFiles, {u"image/*"_s}, u"photo.png"_s, true},
        {Purpose::openFiles, {u"text/plain"_s}, u"noext"_s, false},
        {Purpose::openFiles, {u"application/pdf"_s}, u"gone.pdf"_s, true}, // judged by its extension
        {Purpose::openFilesAndDirectories, {u"text/plain"_s}, u"photo.png"_s, true},
        {Purpose::openFilesAndDirectories, {}, u"dir"_s, true},
        {Purpose::openDirectories, {}, u"dir"_s, true},
        {Purpose::openDirectories, {}, u"notes.txt"_s, false},
        {Purpose::saveFile, {}, u"dir"_s, true},
        {Purpose::saveFile, {}, u"notes.txt"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(request(c.purpose, c.types).accepts(path(c.entry)), c.accepted) << c.entry.toStdString();
}

TEST_F(PickerRules, ValidSelectionKeepsOrderAndCutsToOne)
{
    const QStringList mixed{path(u"dir"_s), path(u"notes.txt"_s), path(u"photo.png"_s)};
    // Unfit entries are dropped before the cut to one. Cutting first would keep "dir", which
    // openFiles rejects, and leave nothing.
    EXPECT_EQ(request(Purpose::openFiles).validSelection(mixed), QStringList{path(u"notes.txt"_s)});
    EXPECT_EQ(request(Purpose::openFiles, {}, true).validSelection(mixed),
              (QStringList{path(u"notes.txt"_s), path(u"photo.png"_s)}));
    EXPECT_TRUE(request(Purpose::openFiles).validSelection({}).isEmpty());
}

TEST_F(PickerRules, SaveDestination)
{
    const OrvFilePickerRequest pdf = request(Purpose::saveFile, {u"application/pdf"_s});
    const OrvFilePickerRequest any = request(Purpose::saveFile);
    // The name is trimmed first and the suffix added after: "  report " becomes "report", then
    // "report.pdf".
    EXPECT_EQ(pdf.saveDestination(tmp.path(), u"  report "_s), path(u"report.pdf"_s));
    // A name that already has a suffix keeps it, even when it is not one of the requested type.
    EXPECT_EQ(pdf.saveDestination(tmp.path(), u"report.txt"_s), path(u"report.txt"_s));
    EXPECT_EQ(any.saveDestination(tmp.path(), u"report"_s), path(u"report"_s));
    // Two leading dots are fine in a longer name; the names refused below are exactly "." and
    // "..".
    EXPECT_EQ(any.saveDestination(tmp.path(), u"..hidden"_s), path(u"..hidden"_s));
    EXPECT_EQ(any.saveDestination(tmp.path(), u"notes.txt"_s), path(u"notes.txt"_s)); // replace a file
    // The last two names probe the length limit of 255, which counts encoded bytes. 256 times "x"
    // is one byte too many, and 128 times U+00E9 is only 128 characters but 256 bytes in UTF-8.
    const QString bad[] = {u""_s, u"   "_s, u"."_s, u".."_s, u"a/b"_s, u"a:b"_s, u"a"_s + QChar(u'\0') + u"b"_s,
                           QString(256, u'x'), QString(128, QChar(0x00e9))};
    for (const QString &name : bad)
        EXPECT_EQ(errorOf(any.saveDestination(tmp.path(), name)),
                  FilePickerError::invalidFileName)
            << name.toStdString();
    // The name itself is valid here, so the clash with an existing folder has an error of its own.
    EXPECT_EQ(errorOf(any.saveDestination(tmp.path(), u"dir"_s)),
              FilePickerError::nameIsFolder);
    // The longest name that still passes, one byte below the refused case.
    EXPECT_TRUE(any.saveDestination(tmp.path(), QString(255, u'x')).has_value());
}

TEST_F(PickerRules, FolderOfResult)
{
    // A chosen folder stands for itself only under openDirectories. With the other purposes tried
    // here the parent is returned, also for new.txt, which does not exist yet.
    EXPECT_EQ(OrvFilePickerRequest::folderOfResult(path(u"dir"_s), Purpose::openDirectories), path(u"dir"_s));
    EXPECT_EQ(OrvFilePickerRequest::folderOfResult(path(u"dir"_s), Purpose::openFiles), tmp.path());
    EXPECT_EQ(OrvFilePickerRequest::folderOfResult(path(u"notes.txt"_s), Purpose::openFilesAndDirectories), tmp.path());
    EXPECT_EQ(OrvFilePickerRequest::folderOfResult(path(u"new.txt"_s), Purpose::saveFile), tmp.path());
}

class PickerSession : public PickerRules {
protected:
    static void waitListed(OrvFilePickerSession &s)
    {
        // Both conditions are needed: a session that has not begun to load could also report that
        // it is not loading. An empty folder would run into the five second limit, so the tree
        // must hold at least one entry.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.provider().isLoading() && !s.provider().items().isEmpty(); }, 5000));
    }
    static FileItem item(const OrvFilePickerSession &s, const QString &name)
    {
        for (const FileItem &i : s.provider().items())
            if (i.name == name)
                return i;
        // A missing name is recorded as a failure and a default item is returned, so the test goes
        // on to its later checks.
        ADD_FAILURE() << "no " << name.toStdString();
        return {};
    }
};

TEST_F(PickerSession, HistoryAndSearch)
{
    OrvFilePickerSession s(request(Purpose::openFiles));
    waitListed(s);
    // Case is ignored, and of the tree's entries only notes.txt holds the text.
    s.setSearchText(u"TXT"_s);
    EXPECT_EQ(s.visibleItems().size(), 1);
    s.navigate(tmp.path()); // the folder shown: nothing changes
    EXPECT_FALSE(s.canGoBack());
    EXPECT_EQ(s.searchText(), u"TXT"_s);
    s.setFileName(u"kept"_s);
    // Entering another folder clears the search but keeps the typed file name, so a user can type
    // a name first and then look for its folder.
    s.navigate(path(u"dir"_s));
    EXPECT_TRUE(s.searchText().isEmpty());
    EXPECT_EQ(s.fileName(), u"kept"_s);
    s.goBack();
    EXPECT_EQ(s.currentPath(), tmp.path());
    s.goForward();
    EXPECT_EQ(s.currentPath(), path(u"dir"_s));
    s.goBack();
    // After going back, "dir" is the forward entry. A fresh navigation drops it, even though it
    // leads to the same folder.
    s.navigate(path(u"dir"_s));
    EXPECT_FALSE(s.canGoForward());
    OrvFilePickerSession root(OrvFilePickerRequest{Purpose::openFiles, {}, {}, {}, u"/"_s, {}, false, false, {}});
    // The root has no parent, so going up must neither move nor leave a history entry.
    root.goUp();
    EXPECT_EQ(root.currentPath(), u"/"_s);
    EXPECT_FALSE(root.canGoBack());
}

TEST_F(PickerSession, SelectionAndConfirm)
{
    OrvFilePickerSession single(request(Purpose::openFiles));
    waitListed(single);
    single.select(item(single, u"notes.txt"_s), false);
    single.select(item(single, u"photo.png"_s), true); // no multiple selection: replaces
    // value_or turns an error into an empty list, so a failed confirmation shows up as a mismatch
    // instead of an exception from value().
    EXPECT_EQ(single.confirmedPaths().value_or(QStringList()), QStringList{path(u"photo.png"_s)});
    // A plain click on a folder that openFiles rejects also gives up photo.png, so there is
    // nothing left to confirm. The additive click further down behaves differently.
    single.select(item(single, u"dir"_s), false);
    EXPECT_EQ(errorOf(single.confirmedPaths()), FilePickerError::noValidSelection);

    OrvFilePickerSession multi(request(Purpose::openFiles, {}, true));
    waitListed(multi);
    multi.select(item(multi, u"notes.txt"_s), true);
    multi.select(item(multi, u"photo.png"_s), true);
    multi.select(item(multi, u"dir"_s), true); // rejected, additive: unchanged
    EXPECT_EQ(multi.selection().size(), 2);
    // An additive click on a chosen item takes it out again: notes.txt and photo.png become
    // photo.png alone.
    multi.select(item(multi, u"notes.txt"_s), true);
    EXPECT_EQ(multi.confirmedPaths().value_or(QStringList()), QStringList{path(u"photo.png"_s)});

    OrvFilePickerSession dirs(request(Purpose::openDirectories));
    waitListed(dirs);
    EXPECT_TRUE(dirs.activate(item(dirs, u"notes.txt"_s))); // the file is not chosen: the folder is
    EXPECT_EQ(dirs.confirmedPaths().value_or(QStringList()), QStringList{tmp.path()});

    OrvFilePickerSession save(request(Purpose::saveFile));
    waitListed(save);
    save.setFileName(u"out.txt"_s);
    // Activating an existing file while saving does not overwrite the typed name: the result is
    // still out.txt, not notes.txt.
    EXPECT_TRUE(save.activate(item(save, u"notes.txt"_s)));
    EXPECT_EQ(save.confirmedPaths().value_or(QStringList()), QStringList{path(u"out.txt"_s)});

    OrvFilePickerSession typed(request(Purpose::openFiles, {u"image/png"_s}));
    waitListed(typed);
    // A file outside the requested types is refused with false and leaves the selection empty,
    // whereas the activations above return true and can be confirmed.
    EXPECT_FALSE(typed.activate(item(typed, u"notes.txt"_s)));
    EXPECT_TRUE(typed.selection().isEmpty());
}

TEST_F(PickerSession, CreateFolderRefusesBadNames)
{
    OrvFilePickerSession s(request(Purpose::openDirectories));
    waitListed(s);
    for (const QString &name : {u"   "_s, u"."_s, u"a/b"_s}) {
        s.createFolder(name);
        EXPECT_TRUE(s.errorMessage().has_value()) << name.toStdString();
    }
    // This succeeds after three refusals, so it also shows that the earlier error is cleared. The
    // folder is made under the trimmed name, "made".
    s.createFolder(u" made "_s);
    EXPECT_FALSE(s.errorMessage().has_value());
    EXPECT_TRUE(QFileInfo(path(u"made"_s)).isDir());
}

} // namespace

namespace {

class ReferenceLookup : public test::TempTree {};

TEST_F(ReferenceLookup, ListsAndSearchesBoundedTrees)
{
    put(u"readme.md"_s);
    put(u"notes-read.txt"_s);
    put(u".hidden-read"_s);
    put(u"node_modules/read-dep.js"_s);
    // This file lies five folders down and the next one six. The depth limit falls between them:
    // the first must be found and the second must not.
    put(u"a/b/c/d/e/read-at-5.txt"_s);
    put(u"a/b/c/d/e/f/read-at-6.txt"_s);
    put(u"with space.txt"_s);
    put(u"-read|odd\nname"_s);
    ASSERT_TRUE(QFile::link(tmp.path(), path(u"loop"_s)));
    // Opening a FIFO for reading blocks until a writer appears, so a search that opened its
    // entries could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"read-fifo"_s)).constData(), 0600), 0);

    const QStringList shallow = FileReferenceSearch::search(QString(), tmp.path(), 3);
    EXPECT_EQ(shallow.size(), 3);
    for (const QString &p : shallow)
        EXPECT_FALSE(QFileInfo(p).fileName().startsWith(u'.'));

    QStringList names;
    for (const QString &p : FileReferenceSearch::search(u"READ"_s, tmp.path(), 20))
        names << QFileInfo(p).fileName();
    // Names that begin with the text first, even deep ones.
    EXPECT_LT(names.indexOf(u"read-at-5.txt"_s), names.indexOf(u"notes-read.txt"_s));
    // By name alone read-at-5.txt would come first, since both names begin with the text. The file
    // nearer the root wins instead.
    EXPECT_LT(names.indexOf(u"readme.md"_s), names.indexOf(u"read-at-5.txt"_s));
    // indexOf gives -1 for a missing name, which would satisfy the comparisons above. These checks
    // make sure the names are really there.
    EXPECT_TRUE(names.contains(u"readme.md"_s));
    EXPECT_TRUE(names.contains(u"notes-read.txt"_s));
    EXPECT_TRUE(names.contains(u"-read|odd\nname"_s));
    EXPECT_TRUE(names.contains(u"read-at-5.txt"_s));
    EXPECT_FALSE(names.contains(u"read-at-6.txt"_s));
    EXPECT_FALSE(names.contains(u"read-dep.js"_s));
    EXPECT_FALSE(names.contains(u".hidden-read"_s));
    EXPECT_EQ(names.count(u"readme.md"_s), 1); // the link back to the root is not entered

    // A single space is searched for as it stands, not trimmed to an empty query, so it finds the
    // one name that contains a space.
    EXPECT_EQ(FileReferenceSearch::search(u" "_s, tmp.path(), 20), QStringList{path(u"with space.txt"_s)});
    EXPECT_EQ(FileReferenceSearch::search(u"read"_s, tmp.path(), 2).size(), 2);
    EXPECT_TRUE(FileReferenceSearch::search(u"x"_s, path(u"missing"_s), 20).isEmpty());
}

// Only matching entries and enterable folders are ordered: a limit must still take the
// first hits by name and enter folders in name order, among files that do not match,
// and a matching folder too deep to enter is still offered.
TEST_F(ReferenceLookup, ALimitTakesTheFirstHitsInNameOrder)
{
    // The files are created out of name order, so results that merely followed creation order
    // would not match the lists below.
    for (const QString &name : {u"zz-other.txt"_s, u"c-read.txt"_s, u"b-read.txt"_s, u"A-read.txt"_s, u"other.md"_s,
                                u"beta/read-2.txt"_s, u"beta/more.txt"_s, u"alpha/read-1.txt"_s, u"alpha/x.txt"_s})
        put(name);
    folder(u"a/b/c/d/e/read-deep"_s);
    // Levels are searched from the top until the limit is filled, and the hits are ranked
    // afterwards. With 2, A-read and b-read fill it before any folder is entered. With 4, the
    // three top files leave room for alpha/read-1.txt, which then moves to the front because its
    // name begins with the text. With 9 there is room for everything, and the deep folder comes
    // after the shallower prefix hits.
    const struct {
        int limit;
        QStringList expected;
    } cases[] = {
        {2, {u"A-read.txt"_s, u"b-read.txt"_s}},
        {4, {u"alpha/read-1.txt"_s, u"A-read.txt"_s, u"b-read.txt"_s, u"c-read.txt"_s}},
        {5, {u"alpha/read-1.txt"_s, u"beta/read-2.txt"_s, u"A-read.txt"_s, u"b-read.txt"_s, u"c-read.txt"_s}},
        {9, {u"alpha/read-1.txt"_s, u"beta/read-2.txt"_s, u"a/b/c/d/e/read-deep"_s, u"A-read.txt"_s, u"b-read.txt"_s,
             u"c-read.txt"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        QStringList relative;
        // Paths are made relative to the root, so the expected lists do not depend on the
        // temporary folder's name.
        for (const QString &p : FileReferenceSearch::search(u"read"_s, tmp.path(), c.limit))
            relative << QDir(tmp.path()).relativeFilePath(p);
        EXPECT_EQ(relative, c.expected);
    }
}

} // namespace
