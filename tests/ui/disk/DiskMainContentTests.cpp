// The disk tab's main content inside a real tab view: the detail tab bar, the
// parent-folder button, and which detail view shows for which node.
#include "DiskTestTrees.h"

#include "app/AppStateFixture.h"
#include "ui/disk/DiskAnalyzerView.h"
#include "ui/disk/DiskMainContent.h"
#include "ui/disk/DiskReclaimView.h"
#include "ui/disk/DiskSunburstView.h"
#include "ui/disk/DiskTreemapView.h"
#include "ui/disk/DiskViewSupport.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace orv {
namespace {

class DiskMainContentTest : public test::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("xdg")).toUtf8());
        state = start();
        DiskViewSupport::setApplicationState(state.get());
        tab = std::make_unique<DiskAnalyzerView>(DiskAnalyzerView::Setup{.appState = *state, .directory = folder(QStringLiteral("scan")), .tabId = std::nullopt, .trash = nullptr, .home = root.filePath(QStringLiteral("home")), .timers = nullptr});
        content = tab->findChild<DiskMainContent *>();
    }
    void TearDown() override
    {
        tab.reset();
        DiskViewSupport::setApplicationState(nullptr);
        state.reset();
        qputenv("XDG_DATA_HOME", savedDataHome);
        AppStateTest::TearDown();
    }

    QByteArray savedDataHome;
    std::unique_ptr<AppState> state;
    std::unique_ptr<DiskAnalyzerView> tab;
    DiskMainContent *content = nullptr;
};

TEST_F(DiskMainContentTest, TabBarParentButtonAndDetailIdentity)
{
    ASSERT_NE(content, nullptr);
    QStringList titles;
    for (DiskDetailTab t : DiskDetailTabs::all())
        titles << content->tabButton(t)->text();
    EXPECT_EQ(titles, (QStringList{"Limpar", "Lista", "Sunburst", "Extensões", "Top Arquivos"}));
    EXPECT_TRUE(content->parentFolderButton()->isHidden());
    EXPECT_NE(qobject_cast<DiskReclaimView *>(content->detailView()), nullptr);

    const DiskNodePtr tree = test::rootNode(
        QStringLiteral("/data"), {test::folderNode(QStringLiteral("sub"), {test::fileNode(QStringLiteral("f"), 10)})});
    const DiskNodePtr sub = tree->children()[0];
    tab->focus(sub);
    EXPECT_FALSE(content->parentFolderButton()->isHidden());
    EXPECT_EQ(content->parentFolderButton()->toolTip(), u"Pasta pai");
    EXPECT_EQ(content->treemap()->node(), sub);
    EXPECT_EQ(content->currentDetailIdentity(),
              u"detail-Limpar-" + sub->id().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(DiskMainContent::treemapIdentity(*sub), u"treemap-" + sub->id().toString(QUuid::WithoutBraces).toUpper());
}

} // namespace
} // namespace orv
