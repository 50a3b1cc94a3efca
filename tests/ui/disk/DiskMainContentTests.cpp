// The disk tab's main content inside a real tab view: the detail tab bar, the
// parent-folder button, and which detail view shows for which node.
#include "DiskTestTrees.h"

#include "app/AppStateFixture.h"
#include "app/ContentStores.h"
#include "app/DiskState.h"
#include "app/TabListState.h"
#include "config/ConfigStore.h"
#include "ui/disk/DiskAnalyzerView.h"
#include "ui/disk/DiskMainContent.h"
#include "ui/disk/DiskReclaimView.h"
#include "ui/disk/DiskSunburstView.h"
#include "ui/disk/DiskTreemapView.h"
#include "ui/disk/DiskViewSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Builds one view that is never shown and belongs to no tab, so a scan starts only when a test
// asks for it. The user data folder is redirected into the test's own root for as long as the
// state lives.
class DiskMainContentTest : public test::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        savedDataHome = qgetenv("XDG_DATA_HOME");
        // Set before start(), so the state already sees the redirected folder when it is created.
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("xdg")).toUtf8());
        state = start();
        tab = std::make_unique<DiskAnalyzerView>(DiskAnalyzerView::Setup{
            .tabs = state->tabOperations(),
            .tabList = state->tabList(),
            .disk = state->disk(),
            .config = state->configStore(),
            .insights = state->contents().diskInsights(),
            .filePicker = state->filePicker(),
            .summaryDropped = {},
            .directory = folder(QStringLiteral("scan")),
            .tabId = std::nullopt,
            .trash = nullptr,
            .home = root.filePath(QStringLiteral("home")),
            .timers = nullptr});
        content = tab->findChild<DiskMainContent *>();
    }
    // The view refers to parts of the state and so goes first; the environment is put back only
    // once both are gone.
    void TearDown() override
    {
        tab.reset();
        state.reset();
        qputenv("XDG_DATA_HOME", savedDataHome);
        AppStateTest::TearDown();
    }

    QByteArray savedDataHome;
    std::unique_ptr<AppState> state;
    std::unique_ptr<DiskAnalyzerView> tab;
    // Owned by the view and null until a scan has produced a tree, so it has to be looked up again
    // afterwards.
    DiskMainContent *content = nullptr;
};

TEST_F(DiskMainContentTest, TabBarParentButtonAndDetailViewsFollowTheScannedTree)
{
    const QString scan = root.filePath(QStringLiteral("scan"));
    QDir(scan).mkpath(QStringLiteral("sub/deeper"));
    for (const QString &name : {QStringLiteral("sub/a.bin"), QStringLiteral("sub/deeper/b.bin"), QStringLiteral("top.txt")}) {
        QFile file(scan + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(20000, 'x'));
    }
    EXPECT_EQ(content, nullptr); // nothing to show before a scan
    tab->startScan();
    // Waits for the tree itself, since the main content looked up next depends on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->rootNode() != nullptr; }, 10000));
    content = tab->findChild<DiskMainContent *>();
    ASSERT_NE(content, nullptr);

    QStringList titles;
    for (DiskDetailTab t : DiskDetailTabs::all())
        titles << content->tabButton(t)->text();
    // The list comparison pins the order of the tabs as well as their titles.
    EXPECT_EQ(titles, (QStringList{"Limpar", "Lista", "Sunburst", "Extensões", "Top Arquivos"}));
    // isHidden() reads the button's own flag. isVisible() would be false throughout, because the
    // view is never shown.
    EXPECT_TRUE(content->parentFolderButton()->isHidden());
    EXPECT_NE(qobject_cast<DiskReclaimView *>(content->detailView()), nullptr);
    EXPECT_EQ(content->treemap()->node(), tab->rootNode());

    content->tabButton(DiskDetailTab::sunburst)->click();
    // Lets queued updates run before the detail view is looked up.
    QCoreApplication::processEvents();
    EXPECT_NE(qobject_cast<DiskSunburstView *>(content->detailView()), nullptr);

    DiskNodePtr sub;
    for (const DiskNodePtr &child : tab->rootNode()->children()) {
        if (child->name() == u"sub")
            sub = child;
    }
    // Stops here if the folder was not found, as the checks below dereference it.
    ASSERT_TRUE(sub);
    tab->focus(sub);
    QCoreApplication::processEvents();
    EXPECT_FALSE(content->parentFolderButton()->isHidden());
    EXPECT_EQ(content->parentFolderButton()->toolTip(), u"Pasta pai");
    EXPECT_EQ(content->treemap()->node(), sub);
    // The identity joins the detail tab with the node's id, in upper case without braces, so it
    // changes when either of them does.
    EXPECT_EQ(content->currentDetailIdentity(),
              u"detail-Sunburst-" + sub->id().toString(QUuid::WithoutBraces).toUpper());
    // The chosen detail tab survives a change of folder.
    ASSERT_NE(qobject_cast<DiskSunburstView *>(content->detailView()), nullptr);

    // The parent of sub is the root, so going up clears the focus instead of focusing the root,
    // and the button hides again.
    content->parentFolderButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->focusedNode(), nullptr);
    EXPECT_TRUE(content->parentFolderButton()->isHidden());
    EXPECT_EQ(content->treemap()->node(), tab->rootNode());
}

} // namespace
} // namespace orv
