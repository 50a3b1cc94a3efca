// The shelf's rename plan and operations and the folder-automation centre on real
// files: plans as tables, ZIPs read back with unzip, a stub xdg-email, and inotify
// seeing files moved into a watched folder.
#include "FilesTestSupport.h"
#include "config/FolderAutomationStore.h"
#include "files/FileOperationCenter.h"
#include "files/FilesSettings.h"
#include "files/FolderAutomationCenter.h"
#include "files/ShareServices.h"
#include "files/ShelfOperationCoordinator.h"
#include "files/ShelfRenamePlan.h"
#include "support/EventDrain.h"
#include "support/SettingPins.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Keeps what follows the last slash, so that the tables can list bare names instead of whole
// paths.
QStringList destinationNames(const ShelfRenamePlan &plan)
{
    QStringList out;
    for (const ShelfRenameEntry &e : plan.entries)
        out << e.destination.section(u'/', -1);
    return out;
}

TEST(ShelfRenamePlanTable, NamesFollowTheOptions)
{
    // The options read in order: prefix, suffix, whether to number, first number, digits.
    struct Case {
        QStringList names;
        ShelfRenameOptions options;
        QStringList expected;
    };
    // A name is built as prefix, base, suffix, then a space and the number, then the extension.
    // Digits are a minimum, so 9 with one digit is followed by 10. A first number of -4 is raised
    // to 0 and twelve digits are cut to eight. Only the last dot starts the extension, which puts
    // the suffix of photo.tar.gz before ".gz"; with numbering off, the last two values have no
    // effect.
    const QList<Case> cases = {
        {{u"b.jpg"_s, u"a.png"_s}, {u"IMG_"_s, {}, true, 1, 3}, {u"IMG_b 001.jpg"_s, u"IMG_a 002.png"_s}},
        {{u"x.txt"_s, u"y.txt"_s}, {{}, {}, true, 9, 1}, {u"x 9.txt"_s, u"y 10.txt"_s}},
        {{u"x.txt"_s}, {{}, {}, true, -4, 12}, {u"x 00000000.txt"_s}},
        {{u"notes"_s, u"photo.tar.gz"_s}, {{}, u"-final"_s, false, 1, 2}, {u"notes-final"_s, u"photo.tar-final.gz"_s}},
    };
    for (const Case &c : cases) {
        QStringList paths;
        // The folder does not exist: the plan comes out without issues even though the sources are
        // not on disk.
        for (const QString &n : c.names)
            paths << u"/nowhere/"_s + n;
        const ShelfRenamePlan plan = ShelfRenamePlan::make(paths, c.options);
        EXPECT_EQ(destinationNames(plan), c.expected);
        EXPECT_FALSE(plan.hasIssues());
    }
}

using ShelfFolder = test::TempTree;

TEST_F(ShelfFolder, RenameIssuesStopTheWholeBatch)
{
    // x_b.txt is there to collide with b.txt under the prefix "x_". The two Foto files differ only
    // in case.
    put(u"r/a.txt"_s);
    put(u"r/b.txt"_s);
    put(u"r/x_b.txt"_s);
    put(u"r/Foto.jpg"_s);
    put(u"r/foto.JPG"_s);
    const QString a = path(u"r/a.txt"_s), b = path(u"r/b.txt"_s);
    struct Case {
        QStringList paths;
        ShelfRenameOptions options;
        QList<std::optional<ShelfRenameIssue>> issues;
    };
    using I = ShelfRenameIssue;
    // One character over the 255 bytes that common Linux file systems allow for a name, even
    // before the old name is added.
    const QString longName(256, u'n');
    // In the first row a.txt could become x_a.txt, yet the taken x_b.txt holds back both, which
    // the empty mappings below confirm. Duplicates are marked on each entry involved, not just on
    // the later one, and pFoto.jpg and pfoto.JPG count as the same name because case is ignored.
    const QList<Case> cases = {
        {{a, b}, {u"x_"_s, {}, false, 1, 2}, {std::nullopt, I::destinationExists}},
        {{a}, {u"a/"_s, {}, false, 1, 2}, {I::invalidName}},
        {{a}, {u"a:"_s, {}, false, 1, 2}, {I::invalidName}},
        {{a}, {u"\u0007"_s, {}, false, 1, 2}, {I::invalidName}},
        {{a}, {longName, {}, false, 1, 2}, {I::invalidName}},
        {{a, a}, {u"z"_s, {}, false, 1, 2}, {I::duplicateDestination, I::duplicateDestination}},
        {{path(u"r/Foto.jpg"_s), path(u"r/foto.JPG"_s)}, {u"p"_s, {}, false, 1, 2},
         {I::duplicateDestination, I::duplicateDestination}},
    };
    for (const Case &c : cases) {
        const ShelfRenamePlan plan = ShelfRenamePlan::make(c.paths, c.options);
        ASSERT_EQ(plan.entries.size(), c.issues.size());
        for (int i = 0; i < c.issues.size(); ++i)
            EXPECT_EQ(plan.entries[i].issue, c.issues[i]) << i;
        EXPECT_TRUE(plan.executableMappings().isEmpty());
    }
    // Default options keep each name. The destination then exists, but it is the file itself, so
    // there is no issue and also nothing to carry out.
    const ShelfRenamePlan unchanged = ShelfRenamePlan::make({a, b}, {});
    EXPECT_FALSE(unchanged.hasIssues());
    EXPECT_TRUE(unchanged.executableMappings().isEmpty());
    const auto mappings = ShelfRenamePlan::make({a}, {u"new_"_s, {}, false, 1, 2}).executableMappings();
    ASSERT_EQ(mappings.size(), 1);
    EXPECT_EQ(mappings[0].destination, path(u"r/new_a.txt"_s));
}

// ---- Operations ---------------------------------------------------------------------

class ShelfOperations : public test::TempTree {
protected:
    // Declared before center because members are built in this order and center's initialiser uses
    // it.
    StoreWriter writer;
    FileOperationCenter center{tmp.filePath(u"journal.json"_s), nullptr, {}, writer};

    // Runs the event loop until the phase is no longer busy, which covers completed, failed and
    // idle alike. The assertion leaves only this helper, so callers still check the phase they
    // expect.
    void waitIdle(ShelfOperationCoordinator &c)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.phase().isBusy(); }, 10000));
    }
    // Lists the entry names through the unzip program, one per line in archive order, so the check
    // does not rely on the code that made the archive.
    static QStringList zipNames(const QString &zip)
    {
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-Z1"_s, zip});
        unzip.waitForFinished();
        return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Counts the work folders in the system's temporary folder. That place is shared with other
    // processes, so tests compare with a count taken beforehand instead of with zero.
    static int workFolders()
    {
        return int(QDir(QDir::tempPath()).entryList({u"orvane-archive-*"_s}, QDir::Dirs).size());
    }
};

TEST_F(ShelfOperations, ExportMakesAFreeFolderAndQueuesTheCopy)
{
    put(u"src/one.txt"_s);
    folder(u"out/Fotos"_s);
    folder(u"out/Fotos 2"_s);
    ShelfOperationCoordinator c(center);
    QString package;
    // "Fotos" and "Fotos 2" are taken, so the package becomes "Fotos 3". The phase reports
    // completed once the coordinator is done, while the file operation centre may still be
    // copying; the file itself is therefore awaited separately.
    c.exportFiles({path(u"src/one.txt"_s)}, u"Fotos"_s, path(u"out"_s), [&](const QString &p) { package = p; });
    waitIdle(c);
    EXPECT_EQ(c.phase().kind, ShelfOperationCoordinator::Phase::Kind::completed);
    EXPECT_EQ(package, path(u"out/Fotos 3"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path(u"out/Fotos 3/one.txt"_s)); }, 10000));

    // Characters that do not fit a folder name become underscores: "a/b:c" gives one folder,
    // "a_b_c", not a nested path.
    EXPECT_EQ(ShelfOperationCoordinator::createPackageDirectory(u"a/b:c"_s, path(u"out"_s)).value(), path(u"out/a_b_c"_s));
    // An empty list fails before the call returns, which is why nothing is awaited here.
    c.exportFiles({}, u"x"_s, path(u"out"_s));
    EXPECT_EQ(c.phase().kind, ShelfOperationCoordinator::Phase::Kind::failed);
}

TEST_F(ShelfOperations, ZipSavesBesideAnExistingOneAndCancelledChooserCleansUp)
{
    if (QStandardPaths::findExecutable(u"zip"_s).isEmpty() || QStandardPaths::findExecutable(u"unzip"_s).isEmpty())
        GTEST_SKIP() << "zip/unzip not installed";
    // Two sources share a name, so the second has to be stored as "same (2).txt". The file called
    // "-rf" shows that a leading dash is taken as a file name and not as an option of zip.
    put(u"a/same.txt"_s, "1");
    put(u"b/same.txt"_s, "2");
    put(u"b/-rf"_s, "3");
    put(u"dest/Fotos.zip"_s, "old");
    const int before = workFolders();
    ShelfOperationCoordinator c(center);
    QString saved;
    c.compressAndSave({path(u"a/same.txt"_s), path(u"b/same.txt"_s), path(u"b/-rf"_s)}, u"Fotos"_s,
                      [&] { return std::optional<QString>(path(u"dest"_s)); }, [&](const QString &z) { saved = z; });
    // Waits for the callback, which hands over the final path, instead of for the phase.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.isEmpty(); }, 15000));
    EXPECT_EQ(saved, path(u"dest/Fotos 2.zip"_s));
    EXPECT_TRUE(c.phase().message.contains(u"Fotos 2.zip"_s));
    QStringList names = zipNames(saved);
    // Sorted because the order inside the archive is not what this test is about.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"-rf"_s, u"same (2).txt"_s, u"same.txt"_s}));

    // A chooser that returns nothing stands for a cancelled dialog: the phase goes back to idle
    // instead of failed, and the work folder is removed. The count below covers the earlier
    // successful run as well.
    c.compressAndSave({path(u"a/same.txt"_s)}, u"x"_s, [] { return std::optional<QString>(); });
    waitIdle(c);
    EXPECT_EQ(c.phase().kind, ShelfOperationCoordinator::Phase::Kind::idle);
    EXPECT_EQ(workFolders(), before);
}

TEST_F(ShelfOperations, ClosingThePanelMidwayLeavesNoWorkFolder)
{
    if (QStandardPaths::findExecutable(u"zip"_s).isEmpty())
        GTEST_SKIP() << "zip not installed";
    // 4 MiB gives zip some work to do while the coordinator goes away.
    put(u"a/big.bin"_s, QByteArray(4 << 20, 'x'));
    const int before = workFolders();
    {
        // The inner scope destroys the coordinator right after the start, with no event loop run
        // in between. Clean-up may finish later, so the folder count is polled afterwards.
        ShelfOperationCoordinator c(center);
        c.compressAndSave({path(u"a/big.bin"_s)}, u"x"_s, [] { return std::optional<QString>(); });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return workFolders() == before; }, 15000));
}

TEST_F(ShelfOperations, SharingHandsTheFilesToXdgEmail)
{
    // A stub xdg-email that writes down its arguments.
    const QString bin = path(u"bin"_s);
    folder(u"bin"_s);
    const QString log = path(u"mail.log"_s);
    // The script prints each argument on its own line, which shows where one argument ends and the
    // next begins.
    put(u"bin/xdg-email"_s, (u"#!/bin/sh\nprintf '%s\\n' \"$@\" > '"_s + log + u"'\n"_s).toUtf8());
    QFile::setPermissions(bin + u"/xdg-email"_s, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // Put in front of the old PATH so that the stub is found before an installed xdg-email; this
    // has to happen before the services are looked up.
    qputenv("PATH", bin.toUtf8() + ':' + oldPath);
    const auto services = ShareServices::available();
    ASSERT_FALSE(services.isEmpty());
    EXPECT_EQ(services.first().kind, ShareServices::Kind::email);
    put(u"f/doc.pdf"_s);
    // Success only says that the program was launched. Its log is written by another process and
    // has to be awaited.
    EXPECT_TRUE(ShareServices::perform(services.first(), {path(u"f/doc.pdf"_s)}).has_value());
    const QByteArray expected = "--attach\n" + path(u"f/doc.pdf"_s).toUtf8() + "\n";
    const auto written = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    (void)QTest::qWaitFor([&] { return written() == expected; }, 5000); // the stub has written it all
    // Checked again after the wait, so that a timeout shows the differing text and not just a
    // failed wait.
    EXPECT_EQ(written(), expected);
    qputenv("PATH", oldPath);
}

// ---- Folder automations -------------------------------------------------------------

TEST(FolderAutomationRules, MatchesAndSummaries)
{
    struct Case {
        QStringList extensions;
        QString contains;
        QString name;
        bool matches;
    };
    // Extensions ignore case, are given without a dot and match only the part after the last dot:
    // "gz" fits backup.tar.gz, "tar.gz" does not. The text condition looks at the whole name,
    // extension included, and ignores case and accents, so "acao" finds "Ação". A rule with no
    // conditions matches any name.
    const QList<Case> cases = {
        {{u"PDF"_s}, {}, u"NOTA.Pdf"_s, true},     {{u".pdf"_s}, {}, u"nota.pdf"_s, false},
        {{u"gz"_s}, {}, u"backup.tar.gz"_s, true}, {{u"tar.gz"_s}, {}, u"backup.tar.gz"_s, false},
        {{u"pdf"_s}, {}, u"semponto"_s, false},    {{}, u"pdf"_s, u"relatorio.pdf"_s, true},
        {{}, u"acao"_s, u"Ação 2024.docx"_s, true}, {{}, {}, u"qualquer"_s, true},
    };
    for (const Case &c : cases) {
        FolderAutomation rule;
        rule.extensions = c.extensions;
        rule.nameContains = c.contains;
        EXPECT_EQ(rule.matches(c.name), c.matches) << qPrintable(c.name);
    }
    FolderAutomation rule;
    EXPECT_EQ(rule.conditionSummary(), u"qualquer arquivo"_s);
    rule.extensions = {u"pdf"_s, u"png"_s};
    rule.nameContains = u"nf"_s;
    EXPECT_EQ(rule.conditionSummary(), u".pdf, .png com \"nf\" no nome"_s);
    rule.folderPath = u"/x/Downloads"_s;
    rule.suggestion = FolderAutomation::Suggestion::notify;
    EXPECT_EQ(FolderAutomationCenter::suggestionText(rule, u"a.pdf"_s), u"Chegou a.pdf em Downloads."_s);
    rule.suggestion = FolderAutomation::Suggestion::proposeFiling;
    // The rule has no destination folder yet, so the text asks for one where the folder's name
    // would stand.
    EXPECT_EQ(FolderAutomationCenter::suggestionText(rule, u"a.pdf"_s), u"Chegou a.pdf. Arquivar em escolha uma pasta?"_s);
}

TEST_F(ShelfFolder, CentreSuggestsOnlyNewMatchingEntriesOnce)
{
    test::SettingsWorld world;
    FolderAutomationStore store(world.base(), world.writer);
    FolderAutomationCenter centre(world.config, store);
    QList<AutomationSuggestion> posted;
    centre.setSink([&](const AutomationSuggestion &s) { posted.append(s); });
    folder(u"watch"_s);
    // Present before watching begins, so it belongs to the first snapshot and must not be
    // suggested. The files under elsewhere are moved in later.
    put(u"watch/old.pdf"_s);
    put(u"elsewhere/new.pdf"_s);
    put(u"elsewhere/b.pdf"_s);
    FolderAutomation rule;
    rule.id = QUuid::createUuid();
    rule.name = u"PDFs"_s;
    rule.folderPath = path(u"watch"_s);
    rule.extensions = {u"pdf"_s};
    store.upsert(rule);

    centre.restart();
    EXPECT_FALSE(centre.isWatching()); // the setting is off
    world.config.set(Settings::folderAutomationsEnabled, true);
    // Changing the setting is not enough in this test: applySettings() is what makes the centre
    // read it and start watching.
    centre.applySettings();
    EXPECT_TRUE(centre.isWatching());

    // A real move into the folder: inotify tells, no timer involved.
    ASSERT_TRUE(QFile::rename(path(u"elsewhere/new.pdf"_s), path(u"watch/new.pdf"_s)));
    ASSERT_TRUE(QFile::rename(path(u"elsewhere/b.pdf"_s), path(u"watch/b.pdf"_s)));
    // Neither of these may be suggested: the first is hidden although its extension matches, the
    // second has another extension.
    put(u"watch/.hidden.pdf"_s);
    put(u"watch/note.txt"_s);
    // Waiting for "at least two" and then draining the queue gives an unwanted third suggestion
    // the chance to appear before the exact count is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.size() >= 2; }, 5000));
    test::drainPostedEvents(); // the notices the kernel queued with those changes
    ASSERT_EQ(posted.size(), 2);
    // new.pdf was moved first but b.pdf is reported first, so the order comes from the names and
    // not from the moves.
    EXPECT_EQ(posted[0].path, path(u"watch/b.pdf"_s)); // ascending names
    EXPECT_EQ(posted[1].path, path(u"watch/new.pdf"_s));
    EXPECT_EQ(posted[1].notificationId(), u"automation:"_s + rule.id.toString(QUuid::WithoutBraces).toUpper() + u"|"_s
                                              + path(u"watch/new.pdf"_s));
    // The history lists the newest first, and new.pdf was the last one posted.
    EXPECT_EQ(store.history().first().path, path(u"watch/new.pdf"_s));

    // Gone and back under the same name: the history stops a repeat.
    QFile::remove(path(u"watch/new.pdf"_s));
    // Lets the centre notice that the file is gone. Without this pass the file would look
    // unchanged when it returns, and the history would not be put to the test.
    centre.reconcileAll();
    put(u"watch/new.pdf"_s);
    centre.reconcileAll();
    EXPECT_EQ(posted.size(), 2);

    centre.setPaused(true);
    EXPECT_FALSE(centre.isWatching());
    // Written while nothing is watched; the snapshot taken on resuming already contains it.
    put(u"watch/late.pdf"_s);
    centre.setPaused(false); // fresh snapshots: late.pdf is old news
    centre.reconcileAll();
    EXPECT_EQ(posted.size(), 2);
}

} // namespace
