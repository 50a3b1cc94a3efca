// The git views on screen (offscreen) over real repositories in temporary folders: the
// tab's content choice, the graph and staging lists after a load, drags between the
// lists, the commit detail and its close control, git init from a plain folder, the
// confirmation answering for its own action, the toast, the patch view's painting, and
// views that outlive their view model.
#include "app/AppStateFixture.h"
#include "app/GitState.h"
#include "support/ui/ScreenReaderChecks.h"
#include "git/GitHistoryModel.h"
#include "git/GitRefsModel.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"
#include "support/RecordingTabOperations.h"
#include "ui/base/ElidedLabel.h"
#include "ui/explorer/FileExplorerPathBar.h"
#include "ui/git/GitBranchHygieneView.h"
#include "ui/git/GitBranchSidebar.h"
#include "ui/git/GitCommitDetailView.h"
#include "ui/git/GitCommitGraphView.h"
#include "ui/git/GitDestructiveConfirmSheet.h"
#include "ui/git/GitFileListView.h"
#include "ui/git/GitPatchView.h"
#include "ui/git/GitStagingView.h"
#include "ui/git/GitTabView.h"
#include "ui/git/GitToastView.h"
#include "ui/git/GitToolbar.h"
#include "ui/terminal/TerminalViewRegistry.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QToolButton>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

bool git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"GIT_AUTHOR_NAME"_s, u"Test"_s);
    env.insert(u"GIT_AUTHOR_EMAIL"_s, u"t@example.com"_s);
    env.insert(u"GIT_COMMITTER_NAME"_s, u"Test"_s);
    env.insert(u"GIT_COMMITTER_EMAIL"_s, u"t@example.com"_s);
    process.setProcessEnvironment(env);
    process.start(u"git"_s, arguments);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class GitViewTest : public test::AppStateTest {
public:
    void SetUp() override
    {
        AppStateTest::SetUp();
        state = start();
        terminals = std::make_unique<TerminalViewRegistry>();
    }

    // main with two commits; one file staged, one untracked.
    QString repository()
    {
        const QString repo = folder(u"repo"_s);
        EXPECT_TRUE(git(repo, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s}));
        write(repo + u"/a.txt"_s, "one\n");
        EXPECT_TRUE(git(repo, {u"add"_s, u"a.txt"_s}));
        EXPECT_TRUE(git(repo, {u"commit"_s, u"-q"_s, u"-m"_s, u"first"_s}));
        write(repo + u"/a.txt"_s, "one\ntwo\n");
        EXPECT_TRUE(git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"second"_s}));
        write(repo + u"/staged.txt"_s, "s\n");
        EXPECT_TRUE(git(repo, {u"add"_s, u"staged.txt"_s}));
        write(repo + u"/new.txt"_s, "n\n");
        return repo;
    }

    std::unique_ptr<GitTabView> tabView(GitViewModel *model)
    {
        const GitTabView::Services services{*state, state->sessionManager(), *terminals,
                                            state->git().programNotices()};
        auto view = std::make_unique<GitTabView>(services, model, QUuid(), GitMessageModelSource{});
        view->resize(1200, 800);
        view->show();
        return view;
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<TerminalViewRegistry> terminals;
};

} // namespace

TEST_F(GitViewTest, LoadedRepositoryShowsGraphStagingAndToolbar)
{
    GitViewModel model(repository());
    auto view = tabView(&model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->content() == GitTabLayoutLogic::Content::main && model.history().commits().size() == 2; },
                                10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.staging().stagedFiles().size() == 1 && model.staging().unstagedFiles().size() == 1; }, 10000));
    EXPECT_EQ(view->graph()->rows().size(), 2);
    EXPECT_EQ(view->graph()->rows().first().subject, u"second"_s);
    // The branch is read by its own status pass, which may land after the history.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->toolbar()->branchLabel()->text() == u"main"_s; }, 10000));
    EXPECT_EQ(view->toolbar()->branchLabel()->text(), u"main"_s);
    EXPECT_EQ(view->toolbar()->badgeText(), u"sem upstream"_s);
    EXPECT_EQ(view->stagingBadgeText(), u"2"_s);
    GitStagingView *staging = view->stagingView();
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->unstagedPanel()->titleText(), u"Unstaged (1)"_s);
    EXPECT_EQ(staging->stagedPanel()->titleText(), u"Staged (1)"_s);
    EXPECT_FALSE(staging->commitButton()->isEnabled());
    QTest::keyClicks(staging->messageField(), u"third"_s);
    EXPECT_TRUE(staging->commitButton()->isEnabled());
    EXPECT_EQ(view->terminalFolderLabel()->text(), model.repoPath().section(u'/', -2));

    // A row's drag, dropped on the other list, stages exactly that file.
    std::unique_ptr<QMimeData> drag(staging->unstagedPanel()->list()->dragData(0));
    EXPECT_EQ(drag->text(), u"unstaged:new.txt"_s);
    EXPECT_FALSE(staging->handleDrop(drag.get(), false)); // back onto its own list
    EXPECT_TRUE(staging->handleDrop(drag.get(), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.staging().stagedFiles().size() == 2; }, 10000));
    EXPECT_TRUE(model.staging().unstagedFiles().isEmpty());
}

// The history, the staging lists and the patch lines were painted rows that a screen
// reader met as one nameless widget each.
TEST_F(GitViewTest, ScreenReadersReadTheHistoryAndTheChangedFilesRowByRow)
{
    GitViewModel model(repository());
    auto view = tabView(&model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.history().commits().size() == 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.staging().stagedFiles().size() == 1 && model.staging().unstagedFiles().size() == 1; }, 10000));
    GitCommitGraphView *graph = view->graph();
    QAccessibleInterface *history = QAccessible::queryAccessibleInterface(graph);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->role(), QAccessible::List);
    EXPECT_EQ(history->text(QAccessible::Name), u"Histórico de commits"_s);
    ASSERT_EQ(history->childCount(), graph->rows().size());
    for (int i = 0; i < history->childCount(); ++i) {
        QAccessibleInterface *row = history->child(i);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->parent(), history);
        EXPECT_EQ(history->indexOfChild(row), i);
        EXPECT_EQ(row->text(QAccessible::Name), graph->accessibleRowText(i));
    }
    const GitCommit &head = graph->rows().first();
    const QString said = history->child(0)->text(QAccessible::Name);
    EXPECT_TRUE(said.startsWith(head.shortHash + u", HEAD, main, local, second, Test, "_s)) << said.toStdString();
    EXPECT_FALSE(said.contains(u'\n'));
    EXPECT_TRUE(history->child(1)->text(QAccessible::Name).contains(u", first, "_s));
    const QRect first = history->child(0)->rect();
    EXPECT_LT(first.top(), history->child(1)->rect().top()) << "in reading order";
    EXPECT_EQ(history->childAt(first.center().x(), first.center().y()), history->child(0));

    // A press selects the commit as a click does, and the row says it is selected.
    QAccessibleActionInterface *press = history->child(1)->actionInterface();
    ASSERT_TRUE(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model.history().selectedCommitId(), graph->rows().at(1).id);
    EXPECT_TRUE(history->child(1)->state().selected);
    EXPECT_FALSE(history->child(0)->state().selected);
    // The commit detail's placeholders were two broken halves of a sentence.
    ASSERT_TRUE(view->commitDetailView());
    const QStringList broken = test::brokenLabelTexts(view.get());
    EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();

    GitStagingView *staging = view->stagingView();
    ASSERT_TRUE(staging);
    model.history().setSelectedCommitId(std::nullopt);
    QAccessibleInterface *unstaged = QAccessible::queryAccessibleInterface(staging->unstagedPanel()->list());
    ASSERT_EQ(unstaged->childCount(), 1);
    EXPECT_EQ(unstaged->child(0)->text(QAccessible::Name), u"não rastreado, new.txt, new.txt"_s);
    QAccessibleInterface *staged = QAccessible::queryAccessibleInterface(staging->stagedPanel()->list());
    ASSERT_EQ(staged->childCount(), 1);
    EXPECT_EQ(staged->child(0)->text(QAccessible::Name), u"adicionado, staged.txt, staged.txt"_s);
    EXPECT_NE(unstaged->text(QAccessible::Name), staged->text(QAccessible::Name));

    const QStringList nameless = test::namelessButtons(view.get());
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
}

TEST_F(GitViewTest, SelectingACommitShowsItsDetailUntilClosed)
{
    GitViewModel model(repository());
    auto view = tabView(&model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.history().commits().size() == 2; }, 10000));
    model.history().setSelectedCommitId(model.history().commits().last().id); // the root commit has a detail too
    EXPECT_EQ(view->bottomPanelMode(), GitTabView::Mode::commitDetail);
    GitCommitDetailView *detail = view->commitDetailView();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->state() == GitCommitDetailView::State::detail; }, 10000));
    EXPECT_EQ(detail->filesHeaderText(), u"Arquivos (1)"_s);
    EXPECT_EQ(view->commitTabHash(), model.history().commits().last().shortHash);
    detail->clickFile(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->showsDiffPlaceholder(); }, 10000));
    EXPECT_EQ(detail->diffStatsText(), u"+1"_s);
    detail->clickFile(0); // the picked file again clears it
    EXPECT_TRUE(detail->showsDiffPlaceholder());

    // Dragging the list's handle far stops at the bounds, from the width the drag began with.
    EXPECT_EQ(GitCommitDetailView::draggedWidth(300, -1000), 200);
    EXPECT_EQ(GitCommitDetailView::draggedWidth(300, 1000), 500);

    detail->closeButton()->click();
    EXPECT_EQ(view->bottomPanelMode(), GitTabView::Mode::staging);
    EXPECT_FALSE(model.history().selectedCommitId().has_value());
}

TEST_F(GitViewTest, PlainFolderOffersGitInit)
{
    const QString plain = folder(u"plain"_s);
    GitViewModel model(plain);
    auto view = tabView(&model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->content() == GitTabLayoutLogic::Content::notARepo; }, 10000));
    EXPECT_EQ(view->notARepoPath()->text(), plain);
    EXPECT_EQ(view->errorAlert(), nullptr); // the view says it; no alert on top
    view->initButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isGitRepo() && view->toast(); }, 10000));
    EXPECT_EQ(view->content(), GitTabLayoutLogic::Content::main);
    EXPECT_TRUE(view->toast()->message().endsWith(u"main"_s));
    EXPECT_EQ(view->toast()->copyButton(), nullptr);
}

TEST_F(GitViewTest, ConfirmationAnswersForTheActionItShowed)
{
    GitViewModel model(repository());
    auto view = tabView(&model);
    // The branch comes with the status read, which may land after the history.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.history().commits().size() == 2 && model.refs().currentBranch() == u"main"_s; }, 10000));
    model.refs().push(); // main is protected: it waits for a confirmation
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->confirmSheet() != nullptr; }, 5000));
    GitDestructiveConfirmSheet *sheet = view->confirmSheet();
    EXPECT_EQ(sheet->kindText(), u"OPERAÇÃO SENSÍVEL"_s);
    EXPECT_EQ(sheet->acknowledgement(), nullptr);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    sheet->reject(); // Escape
    EXPECT_FALSE(model.pendingDestructive().has_value());

    // A sheet left over from another action confirms nothing that is waiting now.
    int confirmed = 0;
    GitDestructiveConfirmSheet stale({GitDestructiveAction::ForceDeleteBranch{u"old"_s}},
                                     [&](const GitDestructiveAction &) { ++confirmed; }, {});
    ASSERT_NE(stale.acknowledgement(), nullptr);
    EXPECT_FALSE(stale.confirmButton()->isEnabled());
    stale.acknowledgement()->setChecked(true);
    stale.acknowledgement()->setChecked(false);
    EXPECT_FALSE(stale.confirmButton()->isEnabled());
    stale.acknowledgement()->setChecked(true);
    stale.confirmButton()->click();
    EXPECT_EQ(confirmed, 1);
}

// A window of 900 by 620 leaves the work area about 355 points: the staging lists and
// the commit bar keep their room, and the graph and terminal give way.
TEST_F(GitViewTest, StagingKeepsItsRoomInAShortWindow)
{
    GitViewModel model(repository());
    auto view = tabView(&model);
    view->resize(700, 440);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.staging().unstagedFiles().size() == 1; }, 10000));
    GitStagingView *staging = view->stagingView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return staging->height() >= staging->minimumSizeHint().height(); }, 2000))
        << staging->height() << " < " << staging->minimumSizeHint().height();
    const QWidget *list = staging->unstagedPanel()->list();
    EXPECT_GE(list->height(), 2 * staging->unstagedPanel()->list()->rowHeight());
    EXPECT_GE(staging->commitButton()->height(), staging->commitButton()->sizeHint().height());
    EXPECT_GE(view->graph()->height(), GitTabLayoutLogic::kMinGraph);
}

// In an 860-point window the tab is about 900 by 640: the lists used to get two or three
// rows; each now shows six, the graph giving way down to its own minimum.
TEST_F(GitViewTest, StagingListsGetAFairShareInATallerWindow)
{
    GitViewModel model(repository());
    auto view = tabView(&model);
    view->resize(900, 640);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.staging().unstagedFiles().size() == 1; }, 10000));
    GitStagingView *staging = view->stagingView();
    for (GitStagingPanel *panel : {staging->unstagedPanel(), staging->stagedPanel()}) {
        const GitFileListView *list = panel->list();
        panel->setFiles(QList<GitFileStatus>(12, model.staging().unstagedFiles().first()), {}); // a list to fill the room
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->viewport()->height() >= 6 * list->rowHeight(); }, 2000))
            << panel->titleText().toStdString() << ": " << list->viewport()->height() << " < " << 6 * list->rowHeight();
    }
    EXPECT_GE(staging->commitButton()->height(), staging->commitButton()->sizeHint().height());
    EXPECT_GE(view->graph()->height(), GitTabLayoutLogic::kMinGraph);
}

// Collapsing a section rebuilds the sidebar from inside the header's own click: the
// header must outlive that click (it was deleted under its event, and the app crashed).
TEST_F(GitViewTest, ASectionHeaderOutlivesItsOwnClick)
{
    GitViewModel model(repository());
    auto view = tabView(&model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.history().commits().size() == 2; }, 10000));
    QPointer<QWidget> header = view->sidebar()->findChild<QWidget *>(u"section-remote"_s);
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(header) << "deleted inside its own mouse event";
    QWidget *fresh = view->sidebar()->findChild<QWidget *>(u"section-remote"_s);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, header.data()) << "the rebuilt header is the one in view";
    QTest::mouseDClick(fresh, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(header) << "the old one goes on the next turn";
}

namespace {

// A row of the sidebar whose text is `text`, as it is in view now.
QWidget *sidebarRow(GitBranchSidebar *sidebar, const QString &text)
{
    for (QLabel *label : sidebar->findChildren<QLabel *>(u"rowText"_s)) {
        const auto *elided = qobject_cast<ElidedLabel *>(label);
        if ((elided ? elided->fullText() : label->text()) == text)
            return label->parentWidget();
    }
    return nullptr;
}

} // namespace

// A branch's, a tag's and a stash's menu stay open while a refresh of the repository
// lands (the refresh rebuilt the rows and freed the open menu with its row: the app
// aborted), keep the row they were opened on in view, and their entries still act;
// the sidebar catches up once the menu has closed.
TEST_F(GitViewTest, ARowsMenuOutlivesARefreshOfTheSidebar)
{
    const QString repo = repository();
    ASSERT_TRUE(git(repo, {u"branch"_s, u"feature"_s}));
    ASSERT_TRUE(git(repo, {u"tag"_s, u"v1.0.0"_s}));
    ASSERT_TRUE(git(repo, {u"stash"_s, u"push"_s, u"-q"_s, u"-m"_s, u"guardado"_s}));
    GitViewModel model(repo);
    auto view = tabView(&model);
    GitBranchSidebar *sidebar = view->sidebar();
    sidebar->toggleSection(u"stashes"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebarRow(sidebar, u"feature"_s) && sidebarRow(sidebar, u"v1.0.0"_s); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.refs().stashes().size() == 1 && model.refs().currentBranch() == u"main"_s; }, 10000));

    struct Case {
        QString row;
        QString entry;
        std::function<bool()> acted;
    };
    const QList<Case> cases{
        {u"feature"_s, u"Checkout"_s, [&] { return model.refs().currentBranch() == u"feature"_s; }},
        {u"v1.0.0"_s, u"Copiar nome"_s, [] { return QApplication::clipboard()->text() == u"v1.0.0"_s; }},
        {model.refs().stashes().first().message, u"Aplicar (Pop)"_s, [&] { return model.refs().stashes().isEmpty(); }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        const QString added = u"extra-%1"_s.arg(++round);
        QPointer<QWidget> row = sidebarRow(sidebar, c.row);
        ASSERT_TRUE(row);
        QPointer<QMenu> menu;
        bool done = false;
        // Posted first: it runs while the menu is open, whether the menu waits in a loop
        // of its own or not.
        QTimer::singleShot(0, view.get(), [&] {
            const auto finish = qScopeGuard([&] { done = true; });
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu) << "no menu open";
            ASSERT_TRUE(git(repo, {u"branch"_s, added}));
            model.refreshAll();
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.refs().localBranches().size() == 2 + round; }, 10000));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(menu) << "the refresh took the open menu";
            EXPECT_TRUE(menu->isVisible());
            EXPECT_TRUE(row && row->isVisible()) << "the row under the open menu was rebuilt";
            QAction *entry = nullptr;
            for (QAction *action : menu->actions())
                entry = action->text() == c.entry ? action : entry;
            ASSERT_NE(entry, nullptr);
            entry->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), row->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(row, &event);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor(c.acted, 10000)) << c.entry.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu && sidebarRow(sidebar, added); }, 10000))
            << "the menu stays, or the sidebar missed the refresh";
    }
}

// An error's card closed by its own button: the button outlives its click, and the
// window shows what was under the card again (it kept the card's pixels where the
// terminal panel lay, with the card deleted at once).
TEST_F(GitViewTest, AClosedErrorToastLeavesNothingBehind)
{
    GitViewModel model(repository());
    auto view = tabView(&model);
    // The whole reload, and no 5-second refresh to repaint the tab while the pixels are
    // compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.history().commits().size() == 2 && !model.isLoading(); }, 10000));
    model.onDisappear();
    // Where the card shows; the rest of the tab (the sidebar settling its rows) is not
    // what this compares.
    QRect card;
    const auto onScreen = [&] {
        const QImage whole = view->screen()->grabWindow(view->winId()).toImage();
        return card.isNull() ? whole : whole.copy(card);
    };
    QImage before;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage now = onScreen();
            const bool settled = !before.isNull() && now == before;
            before = now;
            return settled;
        },
        5000));

    model.staging().commitChanges(); // no message: an error that waits to be closed
    QPointer<GitToastView> toast = view->toast();
    ASSERT_TRUE(toast);
    ASSERT_TRUE(toast->closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen() != before; }, 2000)) << "the card never showed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast && toast->isVisible() && !toast->geometry().isEmpty(); }, 2000));
    const qreal ratio = view->devicePixelRatioF();
    const QRect shown(toast->mapTo(view.get(), QPoint(0, 0)), toast->size());
    card = QRect((QPointF(shown.topLeft()) * ratio).toPoint(), (QSizeF(shown.size()) * ratio).toSize());
    before = before.copy(card);
    QPointer<QToolButton> close = toast->closeButton();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(close) << "deleted inside its own click";
    EXPECT_EQ(view->toast(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen() == before; }, 2000)) << "the card's pixels stayed";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(toast);
}

TEST_F(GitViewTest, ViewsOutliveTheirViewModel)
{
    auto *model = new GitViewModel(repository());
    auto view = tabView(model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->history().commits().size() == 2; }, 10000));
    GitStagingView *staging = view->stagingView();
    delete model;
    staging->stageSelected();
    staging->commitButton()->click();
    view->toolbar()->rebuildMenus();
    view->sidebar()->toggleStash(0);
    view->setBottomPanelMode(GitTabView::Mode::commitDetail);
    view->graph()->repaint();
    SUCCEED();
}

TEST(GitWidgetsTest, ToastCopiesAnErrorAndOffersNothingOnSuccess)
{
    GitToastView success(u"Push realizado com sucesso"_s, false, {});
    EXPECT_EQ(success.copyButton(), nullptr);
    EXPECT_EQ(success.closeButton(), nullptr);
    int dismissed = 0;
    const QString long_ = QString(u"erro "_s).repeated(200);
    GitToastView error(long_, true, [&] { ++dismissed; });
    error.copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), long_);
    EXPECT_TRUE(error.didCopy());
    EXPECT_EQ(error.copyButton()->text(), u"Copiado"_s);
    error.closeButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !error.didCopy(); }, 3000));
}

TEST(GitWidgetsTest, PatchViewPaintsOnlyTheRowsInView)
{
    GitPatchView view;
    QList<GitPatchRow> rows;
    for (int i = 0; i < 100000; ++i)
        rows << GitPatchRow{u"+"_s, u"+line %1"_s.arg(i), Qt::green, Qt::transparent, 0.7, {}};
    view.setRows(rows);
    view.resize(400, 200);
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&frame);
    EXPECT_GT(view.lastPaintedRowCount(), 0);
    EXPECT_LE(view.lastPaintedRowCount(), 200 / view.rowHeight() + 2);
    view.selectRows(3, 4);
    EXPECT_EQ(view.selectedText(), u"+line 3\n+line 4"_s);

    // A reader gets the lines as a list without an interface for each of the 100 000.
    QAccessibleInterface *lines = QAccessible::queryAccessibleInterface(&view);
    ASSERT_EQ(lines->childCount(), 100000);
    EXPECT_EQ(lines->child(99999)->text(QAccessible::Name), u"+ +line 99999"_s);
    EXPECT_TRUE(lines->child(3)->state().selected);
    for (int i = 0; i < 100000; i += 7)
        (void)lines->child(i)->text(QAccessible::Name);
    EXPECT_LE(PaintedListAccessible::cachedRowCount(&view), PaintedListAccessible::kCachedRows);
    EXPECT_EQ(lines->child(5)->text(QAccessible::Name), u"+ +line 5"_s) << "made again when asked for";
}

// Two reloads whose reads answer out of order: the older load's answers come last and
// must not replace the newer lists.
TEST_F(GitViewTest, BranchHygieneKeepsTheNewestLoadWhenAnOlderAnswersLast)
{
    GitViewModel model(repository());
    QList<std::function<void(GitResult<QStringList>)>> merged;
    QList<std::function<void(GitResult<QList<GitBranchAge>>)>> ages;
    GitBranchHygieneView::Queries queries;
    queries.merged = [&](const QString &, std::function<void(GitResult<QStringList>)> answer) { merged.append(answer); };
    queries.ages = [&](std::function<void(GitResult<QList<GitBranchAge>>)> answer) { ages.append(answer); };
    GitBranchHygieneView view(&model.upkeep(), queries);
    QSignalSpy loaded(&view, &GitBranchHygieneView::loaded);
    const auto age = [](const char *name) {
        return GitBranchAge{QString::fromLatin1(name), QDateTime::currentDateTime(), u"s"_s, false};
    };

    view.reload();
    view.setMergedTarget(u"develop"_s);
    view.reload();
    ASSERT_EQ(merged.size(), 2);
    ASSERT_EQ(ages.size(), 2);
    merged[1](QStringList{u"feature/newer"_s});
    ages[1](QList<GitBranchAge>{age("feature/newer")});
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.rowNames(), QStringList{u"feature/newer"_s});

    merged[0](QStringList{u"feature/older"_s});
    ages[0](std::unexpected(GitError::commandFailed(u"fatal: older"_s)));
    EXPECT_EQ(view.merged(), QStringList{u"feature/newer"_s});
    EXPECT_FALSE(view.errorText());
    EXPECT_EQ(view.rowNames(), QStringList{u"feature/newer"_s});
    EXPECT_EQ(loaded.count(), 1);
}

// What the toolbar opens goes through the tab operations it was given.
TEST(GitToolbarTabs, ExploringReposAndAPathSegmentOpenTheirTabs)
{
    test::RecordingTabOperations tabs;
    GitToolbar toolbar(tabs, nullptr);
    QToolButton *explore = nullptr;
    for (QToolButton *button : toolbar.findChildren<QToolButton *>()) {
        if (button->text() == u"Explorar Repos"_s)
            explore = button;
    }
    ASSERT_NE(explore, nullptr);
    explore->click();
    Q_EMIT toolbar.pathBar()->navigateRequested(u"/srv/repo"_s);
    EXPECT_EQ(tabs.calls, (QStringList{u"openTab "_s + toRaw(TabMode::remoteRepos),
                                       u"openTab "_s + toRaw(TabMode::explorer) + u" /srv/repo"_s}));
}

// git names an untracked folder with a trailing slash, and its row showed no name.
TEST(GitFileList, ARowIsNamedByTheLastComponentAlsoOfAnUntrackedFolder)
{
    GitFileListView list(false, {});
    const struct {
        QString path;
        QString name;
    } rows[] = {
        {u"src/main.cpp"_s, u"main.cpp"_s},
        {u".dbus/"_s, u".dbus"_s},
        {u"build/gen/"_s, u"gen"_s},
    };
    QList<GitFileStatus> files;
    for (const auto &row : rows)
        files.append(GitFileStatus{row.path, GitFileStatusKind::untracked, std::nullopt});
    list.setFiles(files);
    for (int i = 0; i < int(std::size(rows)); ++i)
        EXPECT_EQ(list.accessibleRowText(i), u"não rastreado, "_s + rows[i].name + u", "_s + rows[i].path);
}
