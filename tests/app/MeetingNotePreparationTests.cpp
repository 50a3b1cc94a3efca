// The palette's meeting page: where it lands without a workspace, what it lists, and
// the decision skill added only when missing.
#include "app/AppStateFixture.h"
#include "app/MeetingNotePreparation.h"
#include "app/PanelState.h"
#include "config/ShelfStore.h"
#include "config/SkillStore.h"
#include "config/StoreWriter.h"

#include <QFile>

using namespace orv;
using orv::test::AppStateTest;
using namespace Qt::StringLiterals;

namespace {

TEST_F(AppStateTest, MeetingPageLandsInTheTabsFolderListsTheShelfAndAddsTheSkillOnce)
{
    auto state = start();
    const QString project = folder(u"projeto"_s);
    state->openTab(TabMode::explorer, project, true);
    StoreWriter writer;
    ShelfStore shelf(folder(u"shelf"_s), writer);
    const QString plan = project + u"/Plano 2026.pdf"_s;
    QFile(plan).open(QIODevice::WriteOnly);
    shelf.add({plan, project + u"/sumiu.pdf"_s}, std::nullopt);
    SkillStore skills(folder(u"skills"_s), writer);

    const auto page = MeetingNotePreparation::prepare(*state, shelf, skills);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(QFileInfo(*page).path(), project);
    EXPECT_TRUE(QFileInfo(*page).fileName().startsWith(u"reuniao-"_s));
    QFile file(*page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(u"# Reunião\n\nData: "_s));
    EXPECT_TRUE(text.contains(u"- [Plano 2026.pdf](file://"_s + QString(project).replace(u' ', u"%20"_s)
                              + u"/Plano%202026.pdf)\n\n"_s));
    EXPECT_FALSE(text.contains(u"sumiu.pdf"_s));
    ASSERT_TRUE(skills.find(u"registrar-decisoes"_s));
    EXPECT_EQ(state->panels().transientStatus(),
              u"Página de reunião criada. Depois use /registrar-decisoes com suas notas."_s);

    // An edited skill stays as the user left it; a second page in the same minute keeps the first.
    Skill edited = *skills.find(u"registrar-decisoes"_s);
    const auto again = MeetingNotePreparation::prepare(*state, shelf, skills);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(*again, *page);
    EXPECT_TRUE(QFile::exists(*page));
    EXPECT_EQ(skills.find(u"registrar-decisoes"_s)->id, edited.id);
    writer.flush();
}

} // namespace
