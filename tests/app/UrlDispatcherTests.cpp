// The ways in from other programs: addresses of the URL scheme, opened files, shared
// items, the Services entry and Spotlight results, over a recording target.
#include "app/ShareInbox.h"
#include "app/UrlDispatcher.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Records every call as one line, in order.
class RecordingTarget : public UrlActionTarget {
public:
    // The tests compare this list whole, so a missing, extra or reordered call fails.
    QStringList calls;
    // With false, an open address has no active tab to move and opens a terminal tab instead.
    bool tabs = true;

    // The folder expected wherever an address gives no path, as in a bare open or
    // newTab?type=explorer.
    QString defaultDirectory() const override { return u"/home/u/projetos"_s; }
    bool hasTabs() const override { return tabs; }
    void setActiveTabDirectory(const QString &path) override { calls << u"activeTabDirectory "_s + path; }
    // Writes the same "kind folder" form as openTabOfType, so the expected lists don't depend on
    // which of the two the dispatcher called.
    void openTab(TabMode kind, const QString &directory) override { calls << toRaw(kind) + u' ' + directory; }
    // The types of the kinds that take addresses in this fake.
    bool openTabOfType(const QString &type, const QString &directory) override
    {
        // A refused type is not recorded, so only the fallback appears: type=disk with path /x
        // leaves the single tab line "terminal /x".
        if (type != u"git"_s && type != u"explorer"_s)
            return false;
        calls << type + u' ' + directory;
        return true;
    }
    void sendTerminalCommand(const QString &command) override { calls << u"run "_s + command; }
    void openFileInEditor(const QString &path) override { calls << u"editor "_s + path; }
    void revealInExplorer(const QString &path) override { calls << u"reveal "_s + path; }
    // Only names ending in .txt go to the editor. Of the files in Paths, notes.txt does and b.bin
    // does not, which covers both branches of openPaths.
    bool opensInternally(const QString &path) const override { return path.endsWith(u".txt"_s); }
    void startAgentRequest(const QString &text) override { calls << u"agent "_s + text; }
    void showMainWindow() override { calls << u"show"_s; }
};

// Lets every queued entry run (one per turn of the event loop).
void drain()
{
    // A fixed number of turns, with no condition to wait for, also serves the tests that expect
    // nothing to happen.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}

// A folder with a file and a sub-folder, for the cases that need real paths.
class Paths {
public:
    Paths()
    {
        // The folder comes first, since opening a file for writing creates the file but not its
        // parent folder.
        QDir(m_dir.path()).mkpath(u"repo"_s);
        // Opening for writing is enough to create the empty file, and the destructor closes it.
        QFile file(file_());
        (void)file.open(QIODevice::WriteOnly);
        QFile notes(notes_());
        (void)notes.open(QIODevice::WriteOnly);
    }
    QString root() const { return m_dir.path(); }
    QString folder() const { return m_dir.path() + u"/repo"_s; }
    QString file_() const { return m_dir.path() + u"/repo/b.bin"_s; }
    QString notes_() const { return m_dir.path() + u"/repo/notes.txt"_s; }

    // "$DIR" in a case stands for the folder, "$FILE" for the binary file.
    QString expand(QString text) const
    {
        // The text is taken by value because replace() changes it in place; the table's own
        // strings keep their placeholders. "terminal $DIR" becomes "terminal " followed by the
        // temporary repo folder.
        return text.replace(u"$FILE"_s, file_()).replace(u"$NOTES"_s, notes_()).replace(u"$DIR"_s, folder());
    }

private:
    // The folder is deleted with this object, so a Paths must live until the queue has been
    // drained, or the dispatcher would find the paths missing.
    QTemporaryDir m_dir;
};

struct AddressCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    // May hold $DIR or $FILE. The table is built before any temporary folder exists, so the test
    // fills them in.
    const char *address;
    bool hasTabs;
    // An empty list means that the address must cause no call at all, not even showing the window.
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

class LauncherAddresses : public ::testing::TestWithParam<AddressCase> {};

// No confirm handler is set, so the run and agent cases also show that requests from the launcher
// act without a question.
TEST_P(LauncherAddresses, DoWhatTheHostSays)
{
    const Paths paths;
    RecordingTarget target;
    target.tabs = GetParam().hasTabs;
    // This taker finds no shared item; the tests that need one use the taker of SharedItems.
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setTarget(&target);
    dispatcher.openAddresses({paths.expand(QString::fromUtf8(GetParam().address))}, RequestOrigin::launcher);
    drain();

    // Expanded with the same Paths as the address, because the temporary folder has another name
    // on each run.
    QStringList expected;
    for (const QString &line : GetParam().expected)
        expected << paths.expand(line);
    EXPECT_EQ(target.calls, expected);
}

// The place of "show" is part of the rule: open, newTab and file addresses act first and then show
// the window, while run, agent, editor and reveal show it first. Parameters are read in order and
// the last one wins, so path=/a followed by a bare path leaves no path and the default folder is
// used. An escape such as %zz drops the parameters, so run finds no command and does nothing. The
// function at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    UrlScheme, LauncherAddresses,
    ::testing::Values(
        AddressCase{"open_without_parameters_moves_the_active_tab_to_the_default_folder", "orvaneterm://open", true,
                    {u"activeTabDirectory /home/u/projetos"_s, u"show"_s}},
        AddressCase{"open_without_tabs_opens_a_terminal_tab", "orvaneterm://open?path=/tmp", false,
                    {u"terminal /tmp"_s, u"show"_s}},
        AddressCase{"open_with_newTab_true_opens_a_tab", "orvaneterm://open?path=%2Ftmp&newTab=true", true,
                    {u"terminal /tmp"_s, u"show"_s}},
        AddressCase{"open_with_newTab_other_than_true_moves_the_active_tab", "orvaneterm://open?path=/a&newTab=TRUE",
                    true, {u"activeTabDirectory /a"_s, u"show"_s}},
        AddressCase{"a_repeated_name_keeps_its_last_value", "orvaneterm://open?path=/a&newTab=true&path=/b", true,
                    {u"terminal /b"_s, u"show"_s}},
        AddressCase{"a_later_name_without_value_removes_it", "orvaneterm://open?path=/a&path&newTab=true", true,
                    {u"terminal /home/u/projetos"_s, u"show"_s}},
        AddressCase{"the_fragment_is_not_part_of_the_query", "orvaneterm://open?newTab=true&path=/a#x", true,
                    {u"terminal /a"_s, u"show"_s}},
        AddressCase{"run_types_the_decoded_command", "orvaneterm://run?command=git%20status%20%C3%A7", true,
                    {u"show"_s, u"run git status ç"_s}},
        AddressCase{"run_keeps_a_plus_sign", "orvaneterm://run?command=a+b", true, {u"show"_s, u"run a+b"_s}},
        AddressCase{"run_without_command_does_nothing", "orvaneterm://run", true, {}},
        AddressCase{"a_malformed_escape_gives_no_parameters", "orvaneterm://run?command=%zz", true, {}},
        AddressCase{"newTab_git_opens_a_git_tab", "orvaneterm://newTab?type=git&path=/repo", true,
                    {u"git /repo"_s, u"show"_s}},
        AddressCase{"newTab_explorer_opens_an_explorer_tab", "orvaneterm://newTab?type=explorer", true,
                    {u"explorer /home/u/projetos"_s, u"show"_s}},
        AddressCase{"newTab_of_another_type_opens_a_terminal_tab", "orvaneterm://newTab?type=disk&path=/x", true,
                    {u"terminal /x"_s, u"show"_s}},
        AddressCase{"agent_on_a_file_path_works_in_its_folder", "orvaneterm://agent?prompt=fix&path=$FILE", true,
                    {u"show"_s, u"terminal $DIR"_s, u"agent fix"_s}},
        AddressCase{"agent_on_a_folder_path_works_in_it", "orvaneterm://agent?prompt=fix&path=$DIR", true,
                    {u"show"_s, u"terminal $DIR"_s, u"agent fix"_s}},
        AddressCase{"agent_without_path_uses_the_active_tab", "orvaneterm://agent?prompt=oi", true,
                    {u"show"_s, u"agent oi"_s}},
        AddressCase{"agent_without_prompt_does_nothing", "orvaneterm://agent?path=/tmp", true, {}},
        AddressCase{"editor_opens_the_file", "orvaneterm://editor?path=/a/b.txt", true,
                    {u"show"_s, u"editor /a/b.txt"_s}},
        AddressCase{"editor_without_path_does_nothing", "orvaneterm://editor", true, {}},
        AddressCase{"reveal_shows_the_path", "orvaneterm://reveal?path=/a", true, {u"show"_s, u"reveal /a"_s}},
        AddressCase{"share_without_id_does_nothing", "orvaneterm://share", true, {}},
        AddressCase{"the_scheme_in_another_case_is_ignored", "OrvaneTerm://open", true, {}},
        AddressCase{"another_scheme_is_ignored", "https://open?path=/tmp", true, {}},
        AddressCase{"hosts_match_case_sensitively", "orvaneterm://newtab?type=git", true, {}},
        AddressCase{"an_address_without_host_does_nothing", "orvaneterm:open?path=/tmp", true, {}},
        AddressCase{"a_file_address_opens_a_folder_as_explorer", "file://$DIR", true,
                    {u"explorer $DIR"_s, u"show"_s}},
        AddressCase{"a_file_address_of_nothing_is_skipped", "file:///no/such/thing", true, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Requests from outside ---------------------------------------------------------

struct ConfirmationRecorder {
    // Entry i here belongs to entry i of answers.
    QList<ExternalRequest> asked;
    // The callbacks are kept uncalled, which stands for a dialog still open; a test calls one to
    // play the user's answer, at the moment it chooses.
    QList<std::function<void(bool)>> answers;
    // The handler captures this, so the recorder must be declared before the dispatcher that keeps
    // the handler.
    UrlDispatcher::ConfirmHandler handler()
    {
        return [this](const ExternalRequest &request, std::function<void(bool)> answer) {
            asked << request;
            answers << std::move(answer);
        };
    }
};

TEST(OutsideRequests, RunAndAgentWaitForTheUsersYesShowingTheExactText)
{
    struct Case {
        const char *address;
        ExternalRequest request;
        QStringList afterYes;
    };
    // The question must carry the decoded text whole: %0A becomes a real line break, so the user
    // sees both lines of the command. The agent request also names the folder it would work in.
    const QList<Case> cases{
        {"orvaneterm://run?command=rm%20-rf%20~%0Aecho%20ok",
         {ExternalRequest::Kind::runCommand, u"rm -rf ~\necho ok"_s, {}, {}},
         {u"show"_s, u"run rm -rf ~\necho ok"_s}},
        {"orvaneterm://agent?prompt=apague%20tudo&path=/tmp",
         {ExternalRequest::Kind::agentRequest, u"apague tudo"_s, u"/tmp"_s, {}},
         {u"show"_s, u"terminal /tmp"_s, u"agent apague tudo"_s}},
    };
    for (const Case &c : cases) {
        // Each answer gets its own target, recorder and dispatcher, so nothing from the refused
        // round reaches the accepted one.
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.address) + (yes ? " yes" : " no"));
            RecordingTarget target;
            ConfirmationRecorder confirmations;
            UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
            dispatcher.setConfirmHandler(confirmations.handler());
            dispatcher.setTarget(&target);
            dispatcher.openAddresses({QString::fromUtf8(c.address)}, RequestOrigin::outside);
            drain();
            ASSERT_EQ(confirmations.asked.size(), 1);
            // Compares the whole request, so the right text with a wrong kind or folder also
            // fails.
            EXPECT_EQ(confirmations.asked.first(), c.request);
            EXPECT_TRUE(target.calls.isEmpty()) << "nothing acts before the answer";
            confirmations.answers.first()(yes);
            drain();
            // After a no, even the window stays as it was.
            EXPECT_EQ(target.calls, yes ? c.afterYes : QStringList());
        }
    }
}

// Opening tabs, files and folders neither types a command nor starts a request, so these run from
// outside without a question. The four addresses give two lines each, in the order sent, and the
// newTab without a path uses the default folder.
TEST(OutsideRequests, AddressesThatTypeNothingNeedNoConfirmation)
{
    RecordingTarget target;
    ConfirmationRecorder confirmations;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setConfirmHandler(confirmations.handler());
    dispatcher.setTarget(&target);
    dispatcher.openAddresses({u"orvaneterm://open?path=/a&newTab=true"_s, u"orvaneterm://newTab?type=git"_s,
                              u"orvaneterm://editor?path=/a.txt"_s, u"orvaneterm://reveal?path=/a"_s},
                             RequestOrigin::outside);
    drain();
    EXPECT_TRUE(confirmations.asked.isEmpty());
    EXPECT_EQ(target.calls, (QStringList{u"terminal /a"_s, u"show"_s, u"git /home/u/projetos"_s, u"show"_s,
                                         u"show"_s, u"editor /a.txt"_s, u"show"_s, u"reveal /a"_s}));
}

TEST(OutsideRequests, AreRefusedWhenNobodyCanConfirm)
{
    RecordingTarget target;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setTarget(&target);
    dispatcher.openAddresses({u"orvaneterm://run?command=ls"_s}, RequestOrigin::outside);
    drain();
    EXPECT_TRUE(target.calls.isEmpty());
    // Zero means the request was dropped. A missing handler refuses for good, while a missing
    // target only holds requests back, as the ColdStart tests show.
    EXPECT_EQ(dispatcher.pendingCount(), 0);
}

// The second address would need no confirmation by itself, but it still waits so that the order of
// arrival is kept.
TEST(OutsideRequests, LaterAddressesWaitBehindAnOpenConfirmation)
{
    RecordingTarget target;
    ConfirmationRecorder confirmations;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setConfirmHandler(confirmations.handler());
    dispatcher.setTarget(&target);
    dispatcher.openAddresses({u"orvaneterm://run?command=make"_s, u"orvaneterm://newTab?path=/b"_s},
                             RequestOrigin::outside);
    drain();
    EXPECT_TRUE(target.calls.isEmpty());
    // Only the newTab is counted; the run request has left the queue and belongs to the open
    // dialog.
    EXPECT_EQ(dispatcher.pendingCount(), 1);
    confirmations.answers.first()(true);
    confirmations.answers.first()(true); // a second answer changes nothing
    drain();
    EXPECT_EQ(target.calls, (QStringList{u"show"_s, u"run make"_s, u"terminal /b"_s, u"show"_s}));
}

// Sixty links from another program used to be sixty dialogs in a row.
TEST(OutsideRequests, ABurstIsOneDialogAtATimeAndRefusedPastASmallBacklog)
{
    RecordingTarget target;
    ConfirmationRecorder confirmations;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setConfirmHandler(confirmations.handler());
    dispatcher.setTarget(&target);
    // Attached before the burst, so that the changes it causes are recorded.
    QSignalSpy backlog(&dispatcher, &UrlDispatcher::confirmationBacklogChanged);
    // Each command has its own number, so no request can join an equal one and all sixty count
    // separately.
    for (int i = 0; i < 60; ++i)
        dispatcher.openAddresses({u"orvaneterm://run?command=echo%20"_s + QString::number(i)}, RequestOrigin::outside);
    drain();
    ASSERT_EQ(confirmations.asked.size(), 1);
    // The request in the open dialog counts as waiting too. The last one asked is "echo 4", so the
    // limit works out at five: echo 0 to echo 4 are kept and the other 55 are refused.
    EXPECT_EQ(dispatcher.waitingConfirmations(), UrlDispatcher::kMaxWaitingConfirmations);
    EXPECT_EQ(dispatcher.refusedConfirmations(), 60 - UrlDispatcher::kMaxWaitingConfirmations);
    EXPECT_FALSE(backlog.isEmpty());

    // The size is read again on each pass because every refusal lets the next dialog open and adds
    // an answer. The loop ends once an answer brings no new question.
    for (qsizetype answered = 0; answered < confirmations.answers.size(); ++answered) {
        confirmations.answers[answered](false);
        drain();
    }
    EXPECT_EQ(confirmations.asked.size(), UrlDispatcher::kMaxWaitingConfirmations);
    EXPECT_EQ(confirmations.asked.last().text, u"echo 4"_s) << "the first ones, in order";
    EXPECT_TRUE(target.calls.isEmpty());
    EXPECT_EQ(dispatcher.waitingConfirmations(), 0);
    EXPECT_EQ(dispatcher.refusedConfirmations(), 0) << "a later burst starts afresh";
}

// Joining keeps a repeated link from filling the backlog, so here nothing is refused although more
// than sixty requests arrive.
TEST(OutsideRequests, EqualRequestsJoinTheWaitingOneAndRefusingAllEmptiesTheBacklog)
{
    RecordingTarget target;
    ConfirmationRecorder confirmations;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setConfirmHandler(confirmations.handler());
    dispatcher.setTarget(&target);
    for (int i = 0; i < 60; ++i)
        dispatcher.openAddresses({u"orvaneterm://run?command=make"_s}, RequestOrigin::outside);
    // The same prompt for another folder, or none, is another request.
    dispatcher.openAddresses({u"orvaneterm://agent?prompt=x&path=/a"_s, u"orvaneterm://agent?prompt=x"_s,
                              u"orvaneterm://agent?prompt=x&path=/a"_s, u"orvaneterm://newTab?path=/b"_s},
                             RequestOrigin::outside);
    // The user's own launcher is never held back by the burst.
    dispatcher.openAddresses({u"orvaneterm://run?command=make"_s}, RequestOrigin::launcher);
    drain();
    ASSERT_EQ(confirmations.asked.size(), 1);
    // Three distinct requests remain: the sixty equal run commands as one, the prompt for /a, and
    // the prompt without a folder. The second prompt for /a joins the first, and newTab asks
    // nothing.
    EXPECT_EQ(dispatcher.waitingConfirmations(), 3);
    EXPECT_EQ(dispatcher.refusedConfirmations(), 0);

    dispatcher.refuseWaitingConfirmations();
    // The one left is the request in the open dialog, which only its own answer can settle.
    EXPECT_EQ(dispatcher.waitingConfirmations(), 1);
    confirmations.answers.first()(true);
    drain();
    EXPECT_EQ(confirmations.asked.size(), 1);
    // The yes runs the first command, then newTab opens /b, then the launcher's own run follows
    // without a question. Neither agent request appears, since both were refused while waiting.
    EXPECT_EQ(target.calls, (QStringList{u"show"_s, u"run make"_s, u"terminal /b"_s, u"show"_s, u"show"_s,
                                         u"run make"_s}));
}

// ---- Before the window exists ------------------------------------------------------

TEST(ColdStart, RequestsBeforeTheStateExistsAreReplayedInOrder)
{
    const Paths paths;
    RecordingTarget target;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    // With no target set, this and the next three calls only add to the queue. They come through
    // three different entry points but share one order.
    dispatcher.openAddresses({u"orvaneterm://newTab?path=/one"_s}, RequestOrigin::launcher);
    dispatcher.openPaths({paths.folder()}, RequestOrigin::outside);
    dispatcher.openAddresses({u"orvaneterm://run?command=ls"_s}, RequestOrigin::launcher);
    // True means the result was accepted for later, not that a tab has opened.
    EXPECT_TRUE(dispatcher.continueSpotlightActivity(u"dir:/two"_s));
    drain();
    EXPECT_EQ(dispatcher.pendingCount(), 4) << "nothing is dropped while there is no state";

    // Setting the target is what starts the replay; no request has to be sent again.
    dispatcher.setTarget(&target);
    drain();
    EXPECT_EQ(target.calls, (QStringList{u"terminal /one"_s, u"show"_s, u"explorer "_s + paths.folder(), u"show"_s,
                                         u"show"_s, u"run ls"_s, u"terminal /two"_s, u"show"_s}));
    EXPECT_EQ(dispatcher.pendingCount(), 0);
}

TEST(ColdStart, DetachingTheStateHoldsLaterRequests)
{
    RecordingTarget target;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setTarget(&target);
    // Clearing the target puts the dispatcher back in its holding state, so a later request waits
    // instead of reaching a target that is gone.
    dispatcher.setTarget(nullptr);
    dispatcher.openAddresses({u"orvaneterm://newTab?path=/late"_s}, RequestOrigin::launcher);
    drain();
    EXPECT_TRUE(target.calls.isEmpty());
    EXPECT_EQ(dispatcher.pendingCount(), 1);
}

// ---- Opened files, Services, Spotlight ------------------------------------------------

TEST(OpenedFiles, FolderFileAndMissingPathsFollowTheirRules)
{
    const Paths paths;
    RecordingTarget target;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setTarget(&target);
    // One path for each rule: a folder opens in the explorer, a file the application can show goes
    // to the editor, another file opens a terminal in its folder, and a missing path is skipped
    // without stopping the rest. The window is shown after each one, unlike editor addresses,
    // which show it first.
    dispatcher.openPaths({paths.folder(), paths.notes_(), paths.file_(), paths.root() + u"/missing"_s},
                         RequestOrigin::outside);
    drain();
    EXPECT_EQ(target.calls, (QStringList{u"explorer "_s + paths.folder(), u"show"_s, u"editor "_s + paths.notes_(),
                                         u"show"_s, u"terminal "_s + paths.folder(), u"show"_s}));
}

TEST(OpenedFiles, ServicesTakeTheFirstUsableItem)
{
    const Paths paths;
    struct Case {
        const char *name;
        // Each item holds a file address, a text, or neither, in that order.
        QList<ServicesItem> items;
        QStringList expected;
    };
    // Items are tried in turn until one gives an existing path. In the fourth case "nope" is
    // passed over, b.bin is taken and the folder after it is ignored. The path goes to the
    // terminal tab as it is, where openPaths would use the file's folder.
    const QList<Case> cases{
        {"a_file_url_opens_a_terminal_tab",
         {{u"file://"_s + paths.folder(), std::nullopt}},
         {u"terminal "_s + paths.folder(), u"show"_s}},
        {"spaces_around_an_existing_path_are_trimmed",
         {{std::nullopt, u"  "_s + paths.folder() + u"\n"_s}},
         {u"terminal "_s + paths.folder(), u"show"_s}},
        {"a_text_that_is_no_path_does_nothing", {{std::nullopt, u"not a path"_s}}, {}},
        {"the_first_usable_item_wins",
         {{std::nullopt, u"nope"_s}, {std::nullopt, paths.file_()}, {std::nullopt, paths.folder()}},
         {u"terminal "_s + paths.file_(), u"show"_s}},
        {"no_items_do_nothing", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
        dispatcher.setTarget(&target);
        dispatcher.openServicesItems(c.items);
        drain();
        EXPECT_EQ(target.calls, c.expected);
    }
}

TEST(OpenedFiles, SpotlightOpensOnlyFolderResults)
{
    RecordingTarget target;
    UrlDispatcher dispatcher([](const QString &) { return std::optional<ShareInboxItem>(); });
    dispatcher.setTarget(&target);
    // The prefix decides: a file: result is declined and queues nothing, so the list at the end
    // holds only the dir: one.
    EXPECT_FALSE(dispatcher.continueSpotlightActivity(u"file:/a"_s));
    EXPECT_TRUE(dispatcher.continueSpotlightActivity(u"dir:/srv/app"_s));
    drain();
    EXPECT_EQ(target.calls, (QStringList{u"terminal /srv/app"_s, u"show"_s}));
}

TEST(OpenedFiles, AgentFolderIsThePathOrItsParent)
{
    const Paths paths;
    EXPECT_EQ(UrlDispatcher::directoryForContext(paths.folder()), paths.folder());
    EXPECT_EQ(UrlDispatcher::directoryForContext(paths.file_()), paths.folder());
    // A path that does not exist is treated as a file, so its parent is returned even though that
    // folder is missing too.
    EXPECT_EQ(UrlDispatcher::directoryForContext(u"/no/such/file.txt"_s), u"/no/such"_s);
}

// ---- Shared items ----------------------------------------------------------------------

class SharedItems : public ::testing::Test {
protected:
    // Puts an item where ShareInbox::take looks for it: share-inbox/<id>.json below the container
    // folder.
    void write(const QString &id, const QJsonObject &object)
    {
        QDir(m_container.path()).mkpath(u"share-inbox"_s);
        QFile file(m_container.path() + u"/share-inbox/"_s + id + u".json"_s);
        // A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(object).toJson());
    }
    // Uses the real ShareInbox::take, so these tests cover reading from disk as well. The folder
    // is copied into the closure, which therefore does not depend on the fixture.
    UrlDispatcher::ShareTaker taker()
    {
        return [dir = m_container.path()](const QString &id) { return ShareInbox::take(id, dir); };
    }

    QTemporaryDir m_container;
    Paths m_paths;
    RecordingTarget m_target;
    ConfirmationRecorder m_confirmations;
};

TEST_F(SharedItems, TextOnlyOpensADefaultTerminalAndAsksBeforeTheRequest)
{
    const QString id = u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s;
    write(id, {{u"id"_s, id}, {u"text"_s, u"resuma isto"_s}, {u"paths"_s, QJsonArray()}, {u"createdAt"_s, 1.7e9}});
    UrlDispatcher dispatcher(taker());
    dispatcher.setConfirmHandler(m_confirmations.handler());
    dispatcher.setTarget(&m_target);
    dispatcher.openAddresses({u"orvaneterm://share?id="_s + id}, RequestOrigin::outside);
    drain();
    ASSERT_EQ(m_confirmations.asked.size(), 1);
    // The kind differs from that of an agent address, so the question can tell a shared text
    // apart.
    EXPECT_EQ(m_confirmations.asked.first(),
              (ExternalRequest{ExternalRequest::Kind::sharedRequest, u"resuma isto"_s, {}, {}}));
    m_confirmations.answers.first()(true);
    drain();
    // Without shared paths there is no folder to work in, so a terminal tab in the default folder
    // is opened before the request starts.
    EXPECT_EQ(m_target.calls, (QStringList{u"show"_s, u"terminal /home/u/projetos"_s, u"agent resuma isto"_s}));
    // Taking an item removes its file, so the same address cannot start the request a second time.
    EXPECT_FALSE(QFile::exists(m_container.path() + u"/share-inbox/"_s + id + u".json"_s));
}

TEST_F(SharedItems, TheRequestStartsBeforeTheSharedFilesOpen)
{
    // Lower-case letters here and capitals in the test above: ids are accepted in both forms.
    const QString id = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
    write(id, {{u"id"_s, id},
               {u"text"_s, u"compare"_s},
               {u"paths"_s, QJsonArray{m_paths.folder(), u"/no/such/path"_s, m_paths.notes_()}},
               {u"createdAt"_s, 1.7e9}});
    UrlDispatcher dispatcher(taker());
    dispatcher.setTarget(&m_target);
    dispatcher.openAddresses({u"orvaneterm://share?id="_s + id}, RequestOrigin::launcher);
    drain();
    // The request comes ahead of every tab the files open, and no default terminal is added
    // because there are paths. The missing path leaves no line, and the window is shown once at
    // the start and once after each opened file.
    EXPECT_EQ(m_target.calls, (QStringList{u"show"_s, u"agent compare"_s, u"explorer "_s + m_paths.folder(),
                                           u"show"_s, u"editor "_s + m_paths.notes_(), u"show"_s}));
}

TEST_F(SharedItems, FilesWithoutTextOpenWithoutAsking)
{
    const QString id = u"1F8FAD5B-D9CB-469F-A165-70867728950E"_s;
    // There is no text key at all, so no request would start and nothing has to be confirmed, even
    // from outside.
    write(id, {{u"id"_s, id}, {u"paths"_s, QJsonArray{m_paths.folder()}}, {u"createdAt"_s, 1.7e9}});
    UrlDispatcher dispatcher(taker());
    dispatcher.setConfirmHandler(m_confirmations.handler());
    dispatcher.setTarget(&m_target);
    dispatcher.openAddresses({u"orvaneterm://share?id="_s + id}, RequestOrigin::outside);
    drain();
    EXPECT_TRUE(m_confirmations.asked.isEmpty());
    EXPECT_EQ(m_target.calls, (QStringList{u"show"_s, u"explorer "_s + m_paths.folder(), u"show"_s}));
}

TEST_F(SharedItems, AnUnknownOrUnsafeIdOnlyLogs)
{
    // The first id is well formed but has no file in the inbox; the second is a relative path that
    // would lead out of the inbox folder.
    for (const QString &id : {u"2F8FAD5B-D9CB-469F-A165-70867728950E"_s, u"../../etc/passwd"_s}) {
        SCOPED_TRACE(id.toStdString());
        LogCapture log;
        RecordingTarget target;
        UrlDispatcher dispatcher(taker());
        dispatcher.setTarget(&target);
        // Encoding turns each slash into %2F, so the id travels as a single query value. The log
        // check below expects it decoded again.
        dispatcher.openAddresses({u"orvaneterm://share?id="_s + QString::fromLatin1(QUrl::toPercentEncoding(id))},
                                 RequestOrigin::launcher);
        drain();
        // The window is still shown for an id that finds nothing, whereas a share address without
        // an id makes no call.
        EXPECT_EQ(target.calls, QStringList{u"show"_s});
        EXPECT_TRUE(log.contains(u"general"_s, u"Compartilhamento "_s + id + u" não encontrado na caixa de entrada"_s));
    }
}

} // namespace
} // namespace orv::test
