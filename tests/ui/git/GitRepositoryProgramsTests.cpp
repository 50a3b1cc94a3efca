// A git tab over a repository that names a program for every key git runs one for:
// opened from a link, from the bus's NewTab and by the restore at start, it reads the
// repository (status, history, branches, diffs) and runs none of its programs; it names
// them once above the staging area; the commit the user presses runs the hooks.
#include "app/AppStateFixture.h"
#include "app/DesktopBusService.h"
#include "app/DesktopIntents.h"
#include "app/GitState.h"
#include "app/NotificationManager.h"
#include "config/MosaicPresetStore.h"
#include "config/StandardDefaults.h"
#include "git/GitProgramNoticeStore.h"
#include "git/GitHistoryModel.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"
#include "integration/SpotlightIndexer.h"
#include "support/HostileGitRepo.h"
#include "ui/git/GitFileListView.h"
#include "ui/git/GitStagingView.h"
#include "ui/git/GitTabView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/RootView.h"
#include "ui/terminal/TerminalViewRegistry.h"
#include "utils/CrashLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <unistd.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class HostileGitTab : public test::AppStateTest {
public:
    void SetUp() override
    {
        AppStateTest::SetUp();
        ASSERT_TRUE(repo.isValid()) << repo.error().toStdString();
        crashLog = std::make_unique<CrashLog>(base);
        presets = std::make_unique<MosaicPresetStore>(base, persistence->writer());
        defaults = std::make_unique<StandardDefaults>(base);
    }
    // What the git tab's registration builds the view with.
    GitTabView::Services tabServices(TerminalViewRegistry &terminals)
    {
        return {*state, state->sessionManager(), terminals, state->git().programNotices()};
    }
    void TearDown() override
    {
        window.reset();
        delegate.reset();
        state.reset();
        AppStateTest::TearDown();
    }

    // The main window's content over the state, on screen.
    void show()
    {
        RootView::Services s;
        s.crashLog = crashLog.get();
        s.presets = presets.get();
        s.recents = recents.get();
        s.defaults = defaults.get();
        s.probe = &pathProbe;
        s.tabViews = tabKinds.views;
        s.sendCompletionNotice = [](const CompletionNotice &) {};
        window = std::make_unique<RootView>(*state, s);
        window->resize(1200, 800);
        window->show();
    }

    // The way in from links and the bus, over the state, as the application wires it.
    void attachDelegate()
    {
        notifications = std::make_unique<NotificationManager>(QDBusConnection(u"orv-no-bus"_s));
        delegate = std::make_unique<AppDelegate>(
            AppDelegate::Services{*config, *recents, *notifications, false, tabKinds.views});
        delegate->setAppState(state.get());
    }

    // The git tab on the repository, once its reload has read everything.
    GitViewModel *loadedGitTab()
    {
        GitViewModel *model = nullptr;
        const bool loaded = QTest::qWaitFor(
            [&] {
                for (const TerminalTab &tab : state->tabs()) {
                    if (tab.tabMode == TabMode::git && tab.currentDirectory == repo.path())
                        model = state->git().existingGitViewModel(tab.id);
                }
                return model && !model->isLoading() && model->isGitRepo() && model->repositoryPrograms()
                       && model->staging().stagedFiles().size() == 1 && !model->history().commits().isEmpty();
            },
            20000);
        return loaded ? model : nullptr;
    }

    GitStagingView *staging() const { return window ? window->findChild<GitStagingView *>() : nullptr; }

    std::string ran() const { return repo.markers().join(u", "_s).toStdString(); }

    const test::HostileGitRepo repo;
    std::unique_ptr<CrashLog> crashLog;
    std::unique_ptr<MosaicPresetStore> presets;
    std::unique_ptr<StandardDefaults> defaults;
    PathProbe pathProbe;
    std::unique_ptr<AppState> state;
    std::unique_ptr<NotificationManager> notifications;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<RootView> window;
};

QString linkTo(const QString &folder)
{
    return u"orvaneterm://newTab?type=git&path="_s + QString::fromLatin1(QUrl::toPercentEncoding(folder));
}

} // namespace

// A link is outside input: anyone can hand one to the desktop.
TEST_F(HostileGitTab, OpenedFromALinkItRunsNothingAndNamesThePrograms)
{
    state = start();
    show();
    attachDelegate();
    delegate->dispatcher().openAddresses({linkTo(repo.path())}, RequestOrigin::outside);
    GitViewModel *model = loadedGitTab();
    ASSERT_TRUE(model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return staging() && staging()->programNotice()->isVisible(); }, 10000));
    const QString text = staging()->programNoticeText()->text();
    EXPECT_TRUE(text.contains(u"pre-commit"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"core.fsmonitor"_s)) << text.toStdString();
    EXPECT_TRUE(staging()->programNotice()->toolTip().contains(repo.programFolder() + u"/clean"_s));

    // The diffs of a modified and a staged file, whose attributes name a textconv.
    model->staging().loadDiff({test::HostileGitRepo::modifiedFile(), GitFileStatusKind::modified, {}}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->staging().selectedFileDiff().has_value(); }, 10000));
    model->staging().closeDiff();
    model->staging().loadDiff({test::HostileGitRepo::stagedFile(), GitFileStatusKind::modified, {}}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->staging().selectedFileDiff().has_value(); }, 10000));
    EXPECT_TRUE(repo.markers().isEmpty()) << ran();
}

// Any program on the session bus may call NewTab.
TEST_F(HostileGitTab, OpenedByTheBusItRunsNothing)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run through scripts/test)";
    state = start();
    show();
    attachDelegate();
    SpotlightIndexer index{SpotlightIndexer::Sources{}};
    const QString name = u"com.vorda.orvaneterm.GitTest_"_s + QString::number(::getpid());
    DesktopBusService service(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"git-service"_s),
                              DesktopBusService::Services{delegate->dispatcher(), index, home, {}, {}});
    ASSERT_TRUE(service.start(name));
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"git-client"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(name, QString::fromLatin1(DesktopBusService::kIntentsPath),
                                                       QString::fromLatin1(DesktopBusService::kIntentsInterface),
                                                       u"NewTab"_s);
    call.setArguments({u"git"_s, repo.path()});
    QDBusPendingCall pending = client.asyncCall(call);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage) << pending.reply().errorMessage().toStdString();
    ASSERT_TRUE(loadedGitTab());
    EXPECT_TRUE(repo.markers().isEmpty()) << ran();
}

// A restored tab reloads at every start.
TEST_F(HostileGitTab, RestoredAtStartItRunsNothing)
{
    persistence->saveTabs({savedTab(u"repo"_s, repo.path(), TabMode::git)}, 0, std::nullopt);
    state = start();
    show();
    ASSERT_TRUE(loadedGitTab());
    ASSERT_TRUE(QTest::qWaitFor([&] { return staging() && staging()->programNotice()->isVisible(); }, 10000));
    EXPECT_TRUE(repo.markers().isEmpty()) << ran();
}

// Said once per set: "Entendi" is remembered for the repository until the set changes.
TEST_F(HostileGitTab, TheNoticeShowsOncePerSetOfPrograms)
{
    state = start();
    TerminalViewRegistry terminals;
    const auto tabOn = [&](GitViewModel &model) {
        auto view = std::make_unique<GitTabView>(tabServices(terminals), &model, QUuid(), GitMessageModelSource{});
        view->resize(1200, 800);
        view->show();
        return view;
    };
    {
        GitViewModel model(repo.path());
        auto view = tabOn(model);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->stagingView()->programNotice()->isVisible(); }, 20000));
        // Above the staging area's own header.
        EXPECT_LT(view->stagingView()->programNotice()->geometry().bottom(),
                  view->stagingView()->unstagedPanel()->geometry().top());
        QTest::mouseClick(view->stagingView()->programNoticeButton(), Qt::LeftButton);
        EXPECT_FALSE(view->stagingView()->programNotice()->isVisible());
        EXPECT_TRUE(state->git().programNotices().acknowledged(repo.path()));
    }
    {
        GitViewModel model(repo.path());
        auto view = tabOn(model);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.repositoryPrograms().has_value() && !model.isLoading(); }, 20000));
        EXPECT_FALSE(view->stagingView()->programNotice()->isVisible()) << "the same set, already seen";
        // A new program: the set changed, the notice comes back at the next reload.
        QFile hook(repo.path() + u"/.git/hooks/pre-commit-extra"_s);
        ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
        hook.write("#!/bin/sh\n");
        hook.close();
        hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        model.refreshAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->stagingView()->programNotice()->isVisible(); }, 20000));
    }
    EXPECT_TRUE(repo.markers().isEmpty()) << ran();
}

// In a short tab the notice's wrapped text was cut off at the bottom: it shows whole, and
// the staging area scrolls under it where the tab cannot hold everything.
TEST_F(HostileGitTab, TheNoticeShowsWholeInAShortTab)
{
    state = start();
    TerminalViewRegistry terminals;
    GitViewModel model(repo.path());
    GitTabView view(tabServices(terminals), &model, QUuid(), GitMessageModelSource{});
    view.resize(700, 440); // a window of 900 by 620
    view.show();
    GitStagingView *staging = view.stagingView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return staging->programNotice()->isVisible() && !model.isLoading(); }, 20000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QLabel *> labels = staging->programNotice()->findChildren<QLabel *>();
    ASSERT_TRUE(labels.contains(staging->programNoticeText()));
    for (const QLabel *label : labels) {
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    EXPECT_GE(staging->programNotice()->height(), staging->programNotice()->heightForWidth(staging->programNotice()->width()));
    EXPECT_GE(staging->unstagedPanel()->list()->height(), 2 * staging->unstagedPanel()->list()->rowHeight());
    EXPECT_GE(staging->commitButton()->height(), staging->commitButton()->sizeHint().height());
}

// The commit the user presses is git's commit, as in a terminal: the hooks run.
TEST_F(HostileGitTab, ACommitFromTheTabRunsTheRepositorysHooks)
{
    state = start();
    TerminalViewRegistry terminals;
    GitViewModel model(repo.path());
    GitTabView view(tabServices(terminals), &model, QUuid(), GitMessageModelSource{});
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.staging().stagedFiles().size() == 1 && !model.isLoading(); }, 20000));
    EXPECT_TRUE(repo.markers().isEmpty()) << ran();
    QTest::keyClicks(view.stagingView()->messageField(), u"meu commit"_s);
    QTest::mouseClick(view.stagingView()->commitButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.toastMessage().value_or(QString()).startsWith(u"Commit criado"_s); },
                                20000))
        << model.toastMessage().value_or(QString()).toStdString();
    for (const char *hook : {"hook-pre-commit", "hook-prepare-commit-msg", "hook-commit-msg", "hook-post-commit"})
        EXPECT_TRUE(repo.markers().contains(QString::fromLatin1(hook))) << hook << ": " << ran();
}
