// The shell's small services: the share inbox, launch at login, the dock menu, the
// command line and the confirmation texts, and the single-instance hand-over.
#include "agent/TabKindRegistry.h"
#include "app/DockMenu.h"
#include "app/ExternalRequestText.h"
#include "app/LaunchArguments.h"
#include "app/LoginItem.h"
#include "app/ShareInbox.h"
#include "app/SingleInstance.h"
#include "support/QtPrinters.h"
#include "ui/shell/ApplicationTabKinds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// ---- Share inbox -----------------------------------------------------------------------

class ShareInboxTest : public ::testing::Test {
protected:
    // Only names the folder. It does not exist until write() is called, which the test without an
    // inbox relies on.
    QString inbox() const { return m_container.path() + u"/share-inbox"_s; }
    // Creates the inbox on first use and returns the full path. Only the inbox itself is created,
    // so a name with a subfolder needs that folder made beforehand. The file is closed when the
    // function returns.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(inbox());
        const QString path = inbox() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Sets the entry's own modification time (a link's, not its target's).
    static void age(const QString &path, const QDateTime &modified)
    {
        // The two entries are the access and the modification time. Both get whole seconds and
        // zero microseconds, so an age of exactly one hour can be tested.
        const timeval times[2] = {{modified.toSecsSinceEpoch(), 0}, {modified.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
    }

    QTemporaryDir m_container;
};

TEST_F(ShareInboxTest, IdentifiersMustBeUuidsSoNoFileOutsideCanBeNamed)
{
    EXPECT_TRUE(ShareInbox::isValidIdentifier(u"0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_TRUE(ShareInbox::isValidIdentifier(u"0F8FAD5B-D9CB-469F-A165-70867728950E"));
    // In turn: empty, in braces, with a leading space, a path that climbs out, a slash in place of
    // a dash, and a last character that is no hex digit. QUuid alone would accept the braced form,
    // so parsing with it is not enough of a check.
    for (const QString &bad : {u""_s, u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"_s,
                               u" 0F8FAD5B-D9CB-469F-A165-70867728950E"_s, u"../../../../../../../../etc/passwd"_s,
                               u"0F8FAD5B/D9CB-469F-A165-70867728950E"_s, u"0F8FAD5B-D9CB-469F-A165-70867728950G"_s}) {
        EXPECT_FALSE(ShareInbox::isValidIdentifier(bad)) << bad.toStdString();
        // filePath() has to refuse by itself, so that a caller who skips the check still gets no
        // path.
        EXPECT_FALSE(ShareInbox::filePath(m_container.path(), bad));
    }
}

TEST_F(ShareInboxTest, TakeReadsOnceAndDeletes)
{
    const QString id = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
    // The item has no text, a key the reader does not know and half a second in its date. None of
    // these may stop it: text stays unset, the extra key is ignored and 1700000000.5 seconds
    // become 1700000000500 milliseconds.
    const QString path = write(id + u".json"_s, R"({"id":"x","paths":["/a"],"createdAt":1700000000.5,"extra":1})");
    const auto item = ShareInbox::take(id, m_container.path());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, u"x"_s) << "the id inside is not compared with the name";
    EXPECT_FALSE(item->text);
    EXPECT_EQ(item->paths, QStringList{u"/a"_s});
    EXPECT_EQ(item->createdAt.toMSecsSinceEpoch(), 1700000000500);
    EXPECT_FALSE(QFile::exists(path));
    // The first take removed the file, so the same identifier now yields nothing.
    EXPECT_FALSE(ShareInbox::take(id, m_container.path()));
    // The upper-case form of the same UUID names another file.
    EXPECT_FALSE(ShareInbox::take(id.toUpper(), m_container.path()));
}

TEST_F(ShareInboxTest, AnItemThatDoesNotDecodeStaysForPruning)
{
    const QString id = u"1f8fad5b-d9cb-469f-a165-70867728950e"_s;
    // One without paths, one without a date, one whose path is a number and one that is no JSON.
    // Text may be absent, as the test above shows, but paths and createdAt may not.
    for (const QByteArray &bytes : {QByteArray(R"({"id":"x","createdAt":1})"), QByteArray(R"({"id":"x","paths":[]})"),
                                    QByteArray(R"({"id":"x","paths":[1],"createdAt":1})"), QByteArray("not json")}) {
        const QString path = write(id + u".json"_s, bytes);
        EXPECT_FALSE(ShareInbox::take(id, m_container.path())) << bytes.toStdString();
        // The file is still there, so decoding has to succeed before anything is deleted.
        EXPECT_TRUE(QFile::exists(path));
    }
}

TEST_F(ShareInboxTest, AnItemWhoseFileCannotBeDeletedIsNotTaken)
{
    // Permission bits do not hold root back, so the deletion would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes from a read-only folder";
    const QString id = u"2f8fad5b-d9cb-469f-a165-70867728950e"_s;
    const QString path = write(id + u".json"_s, R"({"id":"x","paths":[],"text":"rm -rf ~","createdAt":1})");
    // Deleting a file needs write permission on its folder, not on the file. With 0500 the item
    // can still be read but not removed. The 0700 set afterwards lets the temporary folder be
    // cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(inbox()).constData(), 0500), 0);
    // Otherwise every equal share address would start the same request again.
    EXPECT_FALSE(ShareInbox::take(id, m_container.path()));
    ::chmod(QFile::encodeName(inbox()).constData(), 0700);
    // The item is left in place, so refusing it loses nothing.
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ShareInboxTest, PruneDeletesWhatIsOlderThanOneHour)
{
    // A fixed current time is passed to prune(), so the ages below are exact and do not depend on
    // how fast the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const QString exact = write(u"a.json"_s, "{}");
    // Hidden entries are pruned like the rest, which a plain directory listing would miss.
    const QString older = write(u".hidden"_s, "{}");
    QDir().mkpath(inbox() + u"/folder"_s);
    write(u"folder/inside.json"_s, "{}");
    QTemporaryDir outside;
    const QString target = outside.path() + u"/keep.txt"_s;
    QFile(target).open(QIODevice::WriteOnly);
    const QString link = inbox() + u"/link"_s;
    ASSERT_TRUE(QFile::link(target, link));

    // The ages are set only after every file is written, because creating inside.json also renews
    // the time of the folder around it. The limit falls between the first two: 3600 seconds stay
    // and 3601 go.
    age(exact, now.addSecs(-3600));
    age(older, now.addSecs(-3601));
    // The folder is judged by its own time. The file inside was written just now and still goes
    // with it.
    age(inbox() + u"/folder"_s, now.addSecs(-7200));
    age(link, now.addSecs(-7200));
    ShareInbox::prune(now, m_container.path());

    EXPECT_TRUE(QFile::exists(exact)) << "exactly one hour stays";
    EXPECT_FALSE(QFile::exists(older));
    EXPECT_FALSE(QFileInfo::exists(inbox() + u"/folder"_s));
    // Asks about the link itself, since QFile::exists would follow it to the target, which is
    // still there.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(target)) << "a link goes, never what it points to";
}

TEST_F(ShareInboxTest, PruneWithoutInboxDoesNothing)
{
    // The first call has a container without an inbox and the second no container at all. Neither
    // may create the folder.
    ShareInbox::prune(QDateTime::currentDateTimeUtc(), m_container.path());
    ShareInbox::prune(QDateTime::currentDateTimeUtc(), QString());
    EXPECT_FALSE(QFileInfo::exists(inbox()));
}

// ---- Launch at login ---------------------------------------------------------------

TEST(LoginItemTest, RegisterAndUnregisterTheAutostartEntry)
{
    QTemporaryDir config;
    // The autostart folder does not exist yet, so enabling has to create it. The space in the
    // program's path shows why the Exec value needs quotes.
    const LoginItem item(config.path() + u"/autostart"_s, u"/opt/Orvane Term/bin/orvaneterm"_s);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    QFile file(item.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The line break is part of the expected text, so nothing may follow the quoted path on its
    // line.
    EXPECT_TRUE(file.readAll().contains("Exec=\"/opt/Orvane Term/bin/orvaneterm\"\n"));
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_TRUE(item.setEnabled(false)) << "unregistering twice is no error";
}

TEST(LoginItemTest, AHiddenOrSwitchedOffEntryIsNotEnabled)
{
    QTemporaryDir config;
    const LoginItem item(config.path(), u"/usr/bin/orvaneterm"_s);
    // The file exists in both rounds, so the status has to come from what the entry says and not
    // from its presence.
    for (const char *line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        QFile file(item.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\n") + line + '\n');
        file.close();
        EXPECT_EQ(item.status(), LoginItem::Status::notRegistered) << line;
    }
}

TEST(LoginItemTest, ExecArgumentsAreQuotedByTheDesktopEntryRules)
{
    EXPECT_EQ(LoginItem::quotedExecArgument(u"/usr/bin/orvaneterm"_s), u"\"/usr/bin/orvaneterm\""_s);
    // '"' '$' '`' '\' are escaped, then every backslash doubled; '%' is written twice.
    EXPECT_EQ(LoginItem::quotedExecArgument(u"/a \"b\"/$c`d`\\e%f"_s),
              u"\"/a \\\\\"b\\\\\"/\\\\$c\\\\`d\\\\`\\\\\\\\e%%f\""_s);
}

// ---- Dock menu ---------------------------------------------------------------------

TerminalTab tab(const QString &title, TabMode mode = TabMode::terminal, bool pinned = false)
{
    TerminalTab t;
    // A fresh id for every tab, so the menu can tell the active one apart even when titles are
    // equal.
    t.id = QUuid::createUuid();
    t.title = title;
    t.tabMode = mode;
    t.isPinned = pinned;
    return t;
}

// Flattens a menu into strings, with three dashes for a separator, so that a test can compare the
// whole order at once.
QStringList titles(const QList<DockMenuEntry> &entries)
{
    QStringList out;
    for (const DockMenuEntry &e : entries)
        out << (e.kind == DockMenuEntry::Kind::separator ? u"---"_s : e.title);
    return out;
}

TEST(DockMenuTest, ListsTabsWithActiveAndPinnedMarks)
{
    // The second tab is passed as the active one and the third is pinned. A tab that is not active
    // has a blank in place of the dot, which keeps the titles aligned.
    const QList<TerminalTab> tabs{tab(u"zsh"_s), tab(u"api"_s), tab(u"repo"_s, TabMode::git, true)};
    const ApplicationTabKinds kinds = makeApplicationTabKinds();
    const auto menu = DockMenu::build(true, &tabs, tabs[1].id, {}, *kinds.kinds);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (QStringList{u"  \u2328 zsh"_s, u"\u25CF \u2328 api"_s, u"  \u2387 repo \U0001F4CC"_s,
                                          u"---"_s, u"Novo Terminal"_s}));
    // The tag is the tab's position in the list, counted from zero, so the third tab has 2.
    EXPECT_EQ(menu->at(2).tag, 2);
}

TEST(DockMenuTest, ShowsTheFirstThreeRecentFolders)
{
    // An empty list of tabs is not the same as no state: the recent folders and the entry for a
    // new terminal still appear.
    const QList<TerminalTab> tabs;
    QList<RecentDirectory> recents;
    for (int i = 1; i <= 5; ++i)
        recents.append({u"/srv/p"_s + QString::number(i), u"p"_s + QString::number(i), {}});
    const auto menu = DockMenu::build(true, &tabs, std::nullopt, recents, TabKindRegistry());
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (QStringList{u"---"_s, u"Recentes"_s, u"\U0001F4C2 p1"_s, u"\U0001F4C2 p2"_s,
                                          u"\U0001F4C2 p3"_s, u"---"_s, u"Novo Terminal"_s}));
    // Entry 1 is the heading of the group and cannot be chosen.
    EXPECT_FALSE(menu->at(1).enabled);
    // Tags start again at zero within the recent folders. Entry 4 of the menu is the third folder,
    // hence 2, and its tool tip gives the full path that the title shortens.
    EXPECT_EQ(menu->at(4).tag, 2);
    EXPECT_EQ(menu->at(4).toolTip, u"/srv/p3"_s);
}

TEST(DockMenuTest, OffOrWithoutStateShowsNothingOfOurs)
{
    const QList<TerminalTab> tabs{tab(u"zsh"_s)};
    const TabKindRegistry kinds;
    // Switched off gives no menu at all, while a missing state gives a menu with no entries.
    EXPECT_FALSE(DockMenu::build(false, &tabs, std::nullopt, {}, kinds));
    const auto withoutState = DockMenu::build(true, nullptr, std::nullopt, {}, kinds);
    ASSERT_TRUE(withoutState);
    EXPECT_TRUE(withoutState->isEmpty());
}

// ---- Command line ------------------------------------------------------------------

TEST(LaunchArgumentsTest, TheCommandLineBecomesAddresses)
{
    QTemporaryDir cwd;
    // The folder sub and the file "real notes.txt" exist while notes.txt does not, because the
    // result depends on what an argument finds in the working folder.
    QDir(cwd.path()).mkpath(u"sub"_s);
    QFile(cwd.filePath(u"real notes.txt"_s)).open(QIODevice::WriteOnly);
    // Slashes are encoded too, so the path fits into a query value. That is why the case for sub
    // expects %2Fsub after it.
    const QString enc = QString::fromLatin1(QUrl::toPercentEncoding(cwd.path()));
    const QString fileUrl = QUrl::fromLocalFile(cwd.filePath(u"real notes.txt"_s)).toString(QUrl::FullyEncoded);
    struct Case {
        QStringList arguments;
        QList<LaunchRequest::Address> expected;
    };
    // A folder that exists becomes an absolute path, and a name that is not found is passed on as
    // typed, even -x. The words after --run are joined by spaces, so git and status become
    // git%20status. Everything after --url counts as coming from outside, here two addresses, and
    // --url alone yields none.
    const QList<Case> cases{
        {{}, {}},
        {{u"."_s}, {{u"orvaneterm://open?path="_s + enc, RequestOrigin::launcher}}},
        {{u"sub"_s}, {{u"orvaneterm://open?path="_s + enc + u"%2Fsub"_s, RequestOrigin::launcher}}},
        {{u"notes.txt"_s}, {{u"orvaneterm://open?path=notes.txt"_s, RequestOrigin::launcher}}},
        // An existing file used to become the active tab's folder.
        {{u"real notes.txt"_s}, {{fileUrl, RequestOrigin::launcher}}},
        {{u"--url"_s, cwd.filePath(u"real notes.txt"_s)}, {{fileUrl, RequestOrigin::outside}}},
        {{u"-x"_s}, {{u"orvaneterm://open?path=-x"_s, RequestOrigin::launcher}}},
        {{u"--new-tab"_s}, {{u"orvaneterm://open?path="_s + enc + u"&newTab=true"_s, RequestOrigin::launcher}}},
        {{u"--run"_s, u"git"_s, u"status"_s}, {{u"orvaneterm://run?command=git%20status"_s, RequestOrigin::launcher}}},
        {{u"--run"_s, u"echo '$HOME' \"; rm\\"_s},
         {{u"orvaneterm://run?command=echo%20%27%24HOME%27%20%22%3B%20rm%5C"_s, RequestOrigin::launcher}}},
        {{u"orvaneterm://newTab"_s}, {{u"orvaneterm://newTab"_s, RequestOrigin::launcher}}},
        {{u"--url"_s, u"orvaneterm://run?command=x"_s, u"file:///tmp"_s},
         {{u"orvaneterm://run?command=x"_s, RequestOrigin::outside}, {u"file:///tmp"_s, RequestOrigin::outside}}},
        {{u"--url"_s}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const LaunchRequest request = parseLaunchArguments(c.arguments, cwd.path());
        EXPECT_FALSE(request.error);
        EXPECT_EQ(request.addresses, c.expected);
        // Each case also goes through the message form and back, since a second start passes its
        // request to the running instance as bytes.
        const auto handedOver = LaunchRequest::fromMessage(request.toMessage());
        ASSERT_TRUE(handedOver);
        EXPECT_EQ(handedOver->addresses, c.expected);
    }
}

TEST(LaunchArgumentsTest, RunWithoutCommandIsAnError)
{
    // The error comes with no address, so a bare --run does not fall back to opening the folder.
    const LaunchRequest request = parseLaunchArguments({u"--run"_s}, QDir::tempPath());
    EXPECT_EQ(request.error, u"Error: --run requires a command"_s);
    EXPECT_TRUE(request.addresses.isEmpty());
    EXPECT_TRUE(parseLaunchArguments({u"-h"_s}, {}).showHelp);
    EXPECT_TRUE(parseLaunchArguments({u"--version"_s}, {}).showVersion);
}

TEST(LaunchArgumentsTest, AHandOverClaimingNoOriginIsOutside)
{
    // An unknown origin is read as outside, so a message cannot gain the launcher's standing
    // through a word the reader does not know.
    const auto request = LaunchRequest::fromMessage(R"({"addresses":[{"text":"orvaneterm://run?command=x","origin":"x"}]})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->addresses.first().origin, RequestOrigin::outside);
    // Wrong shapes are refused as a whole: a list at the top level, or a text that is a number,
    // gives no request.
    EXPECT_FALSE(LaunchRequest::fromMessage("[]"));
    EXPECT_FALSE(LaunchRequest::fromMessage(R"({"addresses":[{"text":1,"origin":"launcher"}]})"));
}

// ---- Confirmation texts ------------------------------------------------------------

TEST(ExternalRequestTextTest, ShowsTheExactCommandWithInvisibleCharactersVisible)
{
    const ExternalRequestText text = describeExternalRequest(
        {ExternalRequest::Kind::runCommand, u"ls\rrm -rf ~\x1b[2K\necho\tok\x7f \u202E#\u2066"_s, {}, {}});
    // Carriage return, escape, tab and delete each become a visible symbol, and the two direction
    // marks their code points. The line feed gets a symbol and keeps its break, so a command of
    // several lines still reads as such.
    EXPECT_EQ(text.content, u"ls\u240Drm -rf ~\u241B[2K\u21B5\necho\u21E5ok\u2421 ⟨U+202E⟩#⟨U+2066⟩"_s);
    EXPECT_EQ(text.message, u"Outro programa pediu para executar este comando no terminal ativo:"_s);
    EXPECT_EQ(text.acceptButton, u"Executar"_s);
    EXPECT_EQ(text.rejectButton, u"Cancelar"_s);

    const ExternalRequestText agent =
        describeExternalRequest({ExternalRequest::Kind::agentRequest, u"limpe"_s, u"/srv/\u202Egpj.exe"_s, {}});
    // U+202E turns the following text around, so without the replacement gpj.exe would be
    // displayed as exe.jpg.
    EXPECT_EQ(agent.details, u"Pasta: /srv/⟨U+202E⟩gpj.exe"_s);
    const ExternalRequestText shared = describeExternalRequest(
        {ExternalRequest::Kind::sharedRequest, u"veja"_s, {}, {u"/a"_s, u"/b\nc"_s}});
    // In the details a line feed becomes the symbol alone, without a break, so one path cannot
    // look like two lines.
    EXPECT_EQ(shared.details, u"Arquivos: /a, /b\u21B5c"_s);
}

// ---- Single instance ---------------------------------------------------------------

TEST(SingleInstanceTest, ASecondClaimHandsItsMessageToTheFirst)
{
    QTemporaryDir dir;
    const QString name = dir.path() + u"/instance.socket"_s;
    SingleInstance first(name);
    QList<QByteArray> received;
    QObject::connect(&first, &SingleInstance::messageReceived, [&](const QByteArray &m) { received << m; });
    // Nobody holds the name yet, so this claim becomes the primary. Its own message is not
    // reported back, as the count of one further down confirms.
    const auto role = first.claim("first");
    ASSERT_TRUE(role);
    EXPECT_EQ(*role, SingleInstance::Role::primary);

    // The second start blocks while it waits, so it runs on a thread of its own.
    auto second = std::async(std::launch::async, [name] {
        // Made inside the thread because a QObject belongs to the thread that creates it. The name
        // is captured by copy.
        SingleInstance other(name);
        const auto r = other.claim(R"({"addresses":[]})");
        return r ? int(*r) : -1;
    });
    // The first instance answers from this thread's event loop. Waiting on the future alone would
    // block both sides, each waiting for the other.
    while (second.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(second.get(), int(SingleInstance::Role::secondary));
    // The second claim may return before the signal has been delivered here, so the message gets
    // up to five more seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
    EXPECT_EQ(received.first(), QByteArray(R"({"addresses":[]})"));
}

TEST(SingleInstanceTest, ALeftoverSocketOfADeadInstanceIsTakenOver)
{
    QTemporaryDir dir;
    const QString name = dir.path() + u"/instance.socket"_s;
    // Nobody listens at this path, so the claim has to get past the file that is there and still
    // become the primary.
    QFile(name).open(QIODevice::WriteOnly); // what a crash leaves behind
    SingleInstance instance(name);
    const auto role = instance.claim("x");
    ASSERT_TRUE(role) << role.error().detail.toStdString();
    EXPECT_EQ(*role, SingleInstance::Role::primary);
}

} // namespace
} // namespace orv::test
