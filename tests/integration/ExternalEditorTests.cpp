// The outside editors and the open-with lists, on a desktop of their own: tools in
// ~/.local/bin, entries in the XDG folders, programs that write down their arguments.
#include "integration/DesktopFixture.h"
#include "integration/ExternalEditorLauncher.h"

#include <QStandardPaths>
#include <QTest>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

using ExternalEditors = DesktopFixture;

// Starting a program leaves no result to check at once, so the two refused paths are proved
// indirectly: a third, valid path is opened after them and the record must hold that start alone.
TEST_F(ExternalEditors, TheToolGetsThePathAsOneArgumentAndAnOptionLikePathOpensNothing)
{
    // An installed tool would be found in place of the script below and would really open an
    // editor, so the test steps aside.
    if (!ExternalEditorLauncher::commandLineTool(ExternalEditor::vscode).isEmpty())
        GTEST_SKIP() << "a real code tool is installed";
    // The script writes the argument count first and then each argument on its own line. It
    // appends, so an earlier start would stay visible. A path with spaces gives "1" and one line;
    // if it were split at the spaces, the count would be higher.
    write(u"home/.local/bin/code"_s,
          ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + path(u"out/code.args"_s) + "'\n").toUtf8(), true);
    ASSERT_EQ(ExternalEditorLauncher::commandLineTool(ExternalEditor::vscode), path(u"home/.local/bin/code"_s));

    ExternalEditorLauncher::open(u"-n"_s, ExternalEditor::vscode);
    ExternalEditorLauncher::open(u"--install-extension=evil"_s, ExternalEditor::vscode);

    // A tool started for those would have written down its arguments before the next one.
    const QString spaced = path(u"a folder/with space.txt"_s);
    ExternalEditorLauncher::open(spaced, ExternalEditor::vscode);
    // Waiting for the path together with its line feed makes sure the record is complete before it
    // is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arguments(u"code"_s).endsWith(spaced + u'\n'); }, 10000));
    EXPECT_EQ(arguments(u"code"_s), u"1\n"_s + spaced + u'\n') << "a path that reads as an option is refused";
}

// The editor has no command line tool here, only a desktop entry, and that must be enough both to
// count as installed and to open a file.
TEST_F(ExternalEditors, WithoutAToolTheEditorsDesktopEntryOpensThePath)
{
    // The entry is started through one of these two programs, so without them there is nothing to
    // test.
    if (QStandardPaths::findExecutable(u"gio"_s).isEmpty() && QStandardPaths::findExecutable(u"gtk-launch"_s).isEmpty())
        GTEST_SKIP() << "neither gio nor gtk-launch is installed";
    if (!ExternalEditorLauncher::commandLineTool(ExternalEditor::cursor).isEmpty())
        GTEST_SKIP() << "a real cursor tool is installed";
    // The entry goes into the user's data folder and not the system one, so this also covers the
    // lookup there.
    application(u"cursor.desktop"_s, u"Cursor"_s, u"text/plain;"_s, u"data/applications"_s);
    EXPECT_TRUE(ExternalEditorLauncher::isInstalled(ExternalEditor::cursor));
    write(u"notes.txt"_s, "x");
    ExternalEditorLauncher::open(path(u"notes.txt"_s), ExternalEditor::cursor);
    // The launch passes through another process, so the record appears some time after open()
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arguments(u"cursor.desktop"_s).isEmpty(); }, 15000));
    EXPECT_EQ(arguments(u"cursor.desktop"_s), path(u"notes.txt"_s) + u'\n');
}

// Covers two lists. suggestedApps works from an extension alone and gives at most the desktop's
// choice; installedAppsForFile works from a real file and gives the applications for its type,
// less the editors that are offered separately.
TEST_F(ExternalEditors, OpenWithListsTheDesktopsChoiceAndTheOthersWithoutTheEditors)
{
    // One application serves both PDF and PNG, so the icons expected below must follow the
    // extension and not the application.
    application(u"viewer.desktop"_s, u"Visualizador"_s, u"application/pdf;image/png;"_s);
    application(u"code.desktop"_s, u"Visual Studio Code"_s, u"text/plain;"_s);
    application(u"gedit.desktop"_s, u"Gedit"_s, u"text/plain;"_s);
    application(u"gedit.desktop"_s, u"Gedit"_s, u"text/plain;"_s, u"data/applications"_s); // the same id twice
    // "PDF" is in capitals to show that case does not matter. The empty extension has no type to
    // look up, while "mp4" has one that no entry here opens; both must give an empty list.
    const struct {
        const char *extension;
        const char *id; // none: no suggestion
        const char *icon;
    } cases[] = {{"PDF", "viewer.desktop", "doc.richtext"},
                 {"png", "viewer.desktop", "photo"},
                 {"", nullptr, nullptr},
                 {"mp4", nullptr, nullptr}}; // a rule whose kind nothing opens here
    for (const auto &c : cases) {
        const QList<OpenWithApp> apps = ExternalEditorLauncher::suggestedApps(QString::fromLatin1(c.extension));
        // A null id marks a case without a suggestion. It has to leave the loop here, before the
        // id is turned into a string and the first list item is read.
        if (!c.id) {
            EXPECT_TRUE(apps.isEmpty()) << c.extension;
            continue;
        }
        ASSERT_EQ(apps.size(), 1) << c.extension;
        EXPECT_EQ(apps.first().bundleId, QString::fromLatin1(c.id));
        EXPECT_EQ(apps.first().name, u"Visualizador (pt)"_s);
        EXPECT_EQ(apps.first().icon, QString::fromLatin1(c.icon)) << c.extension;
    }

    write(u"notes.txt"_s, "x");
    // Three different files offer text/plain: Visual Studio Code and two for gedit. The first is
    // dropped as an editor and the two gedit entries share an id, so one remains.
    const QList<OpenWithApp> installed = ExternalEditorLauncher::installedAppsForFile(path(u"notes.txt"_s));
    ASSERT_EQ(installed.size(), 1) << "the editor has its own entry, the repeat is dropped";
    EXPECT_EQ(installed.first().id, u"gedit.desktop"_s);
    EXPECT_EQ(installed.first().icon, u"app"_s);
    EXPECT_EQ(installed.first().desktopFile, path(u"data/applications/gedit.desktop"_s)) << "the user's entry wins";
}

} // namespace
