// The skills and routines panes: their rules without a window and what a person sees
// and does in the offscreen widgets, over stores on real files.
#include "config/RoutineStore.h"
#include "config/SkillStore.h"
#include "config/StoreWriter.h"
#include "support/QtPrinters.h"
#include "ui/agent/RoutinesSettingsLogic.h"
#include "ui/agent/RoutinesSettingsView.h"
#include "ui/agent/SkillEditorView.h"
#include "ui/agent/SkillsSettingsLogic.h"
#include "ui/agent/SkillsSettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

QStringList visibleTexts(QWidget *root, const QString &objectName)
{
    QCoreApplication::processEvents(); // rows replaced by a click go on a later turn
    QStringList texts;
    for (QLabel *l : root->findChildren<QLabel *>(objectName)) {
        // Visibility is taken relative to the root, so labels on a hidden page are left out even
        // though findChildren returns them.
        if (l->isVisibleTo(root))
            texts.append(l->text());
    }
    return texts;
}

QPushButton *paneButton(QWidget *root, const QString &textOrTip, int index = 0)
{
    QCoreApplication::processEvents();
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        // The index goes down only for a visible button that matches, because it is tested last.
        // With index 1 the first "Editar" lowers it to 0 and is passed over, and the second is
        // returned.
        if (b->isVisibleTo(root) && (b->text() == textOrTip || b->toolTip() == textOrTip) && index-- == 0)
            return b;
    }
    return nullptr;
}

template <typename T>
T *shownChild(QWidget *root, const QString &objectName)
{
    // Events run first, so a child replaced by an earlier click is not returned in place of its
    // successor.
    QCoreApplication::processEvents();
    for (T *child : root->findChildren<T *>(objectName)) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

// Clicks a button of an open message box, found by object name below the widget that owns it: the
// editor for replacing, the pane for deleting. The box must not block, since the click that opens
// it has to return before this runs. A failure here ends only this function, and the calling test
// goes on.
void answer(QWidget *root, const QString &objectName, const QString &button)
{
    auto *box = root->findChild<QMessageBox *>(objectName);
    ASSERT_NE(box, nullptr) << objectName.toStdString();
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == button) {
            b->click();
            return;
        }
    }
    FAIL() << "no button " << button.toStdString();
}

TEST(SkillsSettingsLogic, TheEditorRefusesNamesNoSlashCanReach)
{
    using namespace SkillsSettingsLogic;
    const struct {
        const char *name;
        const char *instruction;
        bool saves;
    } cases[] = {
        {"  Docker  ", "Analise", true},
        {"docker", " \t ", false},          // spaces and tabs only
        {"docker", "\n", true},             // a line break is content
        {" \t", "Analise", false},
        {"\n", "Analise", false},           // would be stored without a name
        {"meu deploy", "Analise", false},   // "/meu deploy" reaches "meu"
        {"/deploy", "Analise", false},
        {"deploy/prod", "Analise", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canSave(QString::fromUtf8(c.name), QString::fromUtf8(c.instruction)), c.saves) << c.name;
    EXPECT_TRUE(nameProblem(u"/x"_s));
    EXPECT_FALSE(nameProblem(u"  X  "_s));

    const Skill base = Skill::create(u"old"_s, u"x"_s, u"gear"_s, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(5000, Qt::UTC);
    // The qualified name is needed because the new variable hides the function of the same name
    // inside its own initializer.
    const Skill edited = SkillsSettingsLogic::edited(base, u" Docker "_s, u"{{a}} {{b}} {{a}} "_s, u"cpu"_s, now);
    EXPECT_EQ(edited.id, base.id);
    EXPECT_EQ(edited.createdAt, base.createdAt);
    EXPECT_EQ(edited.updatedAt, now);
    EXPECT_EQ(edited.name, u"docker"_s);
    // Only the name is normalised; the trailing blank of the instruction is content and stays.
    EXPECT_EQ(edited.instruction, u"{{a}} {{b}} {{a}} "_s);
    // Parameters are listed once each in order of first use, so a, b, a becomes a, b.
    EXPECT_EQ(edited.parameters, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(rowParameters(edited), u"{{a}} {{b}}"_s);
    EXPECT_EQ(iconOptions().size(), 20);

    const Skill other = Skill::create(u"docker"_s, u"y"_s, u"gear"_s);
    // A replacement needs the same name under a different id. The edited skill itself shares both,
    // so saving it again must not ask.
    EXPECT_TRUE(replacedBy(edited, {base, other}));
    EXPECT_FALSE(replacedBy(edited, {edited}));
}

class Panes : public ::testing::Test {
protected:
    // The directory is declared before the writer and so outlives it; work the writer still does
    // while being destroyed finds the folder in place.
    QTemporaryDir tmp;
    StoreWriter writer;
    QString base() const { return tmp.filePath(u"OrvOperator"_s); }
};

TEST_F(Panes, SkillsAreCreatedEditedDuplicatedAndDeletedFromThePane)
{
    SkillStore store(base(), writer);
    SkillsSettingsView pane(store);
    pane.resize(700, 500);
    pane.show();
    // The null name searches every label, and the filter then counts those that contain the
    // phrase.
    EXPECT_EQ(visibleTexts(&pane, {}).filter(u"Nenhuma skill criada"_s).size(), 1);

    paneButton(&pane, u"Nova Skill"_s)->click();
    SkillEditorView *editor = pane.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), u"Nova Skill"_s);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClicks(editor->nameField(), u"meu deploy"_s);
    // The text is 27 characters plus 70, long enough for the row preview to be cut, and it repeats
    // {{a}} to show that a parameter is listed once.
    editor->instructionField()->setPlainText(u"Suba {{a}} e {{b}} e {{a}} "_s + QString(70, u'x'));
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "an inner blank is refused";
    EXPECT_TRUE(editor->nameProblemLabel()->isVisibleTo(editor));
    // Outer blanks are trimmed rather than refused, so the same field becomes valid without
    // further edits.
    editor->nameField()->setText(u"  Deploy "_s);
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->shownParameters(), (QStringList{u"a"_s, u"b"_s}));
    editor->findChild<QToolButton *>(u"iconCell.cloud.fill"_s)->click();
    editor->saveButton()->click();
    ASSERT_EQ(store.skills().size(), 1);
    const Skill deploy = store.skills().first();
    EXPECT_EQ(deploy.name, u"deploy"_s);
    EXPECT_EQ(deploy.icon, u"cloud.fill"_s);
    EXPECT_EQ(visibleTexts(&pane, u"skillRowName"_s), QStringList{u"/deploy"_s});
    EXPECT_EQ(visibleTexts(&pane, u"skillRowParameters"_s), QStringList{u"{{a}} {{b}}"_s});
    EXPECT_TRUE(visibleTexts(&pane, u"skillRowPreview"_s).first().endsWith(u"..."_s));

    // Duplicated twice: one copy.
    paneButton(&pane, u"Duplicar"_s)->click();
    // Both clicks reach the first row, "/deploy", and so lead to the same copy name. The second
    // must not add another skill under it.
    paneButton(&pane, u"Duplicar"_s)->click();
    EXPECT_EQ(visibleTexts(&pane, u"skillRowName"_s), (QStringList{u"/deploy"_s, u"/deploy-copy"_s}));

    // Renaming the copy to "deploy" asks before it replaces the other skill.
    paneButton(&pane, u"Editar"_s, 1)->click();
    editor = pane.editor();
    EXPECT_EQ(editor->windowTitle(), u"Editar Skill"_s);
    editor->nameField()->setText(u"deploy"_s);
    editor->instructionField()->setPlainText(u"Outra"_s);
    editor->saveButton()->click();
    answer(editor, u"replaceSkillConfirm"_s, u"Cancelar"_s);
    EXPECT_EQ(store.skills().size(), 2) << "cancelled: nothing replaced";
    // Cancelling left the editor open with the typed text, so saving again raises the same
    // question.
    editor->saveButton()->click();
    answer(editor, u"replaceSkillConfirm"_s, u"Substituir"_s);
    ASSERT_EQ(store.skills().size(), 1);
    EXPECT_EQ(store.skills().first().instruction, u"Outra"_s);
    // The skill being edited survives with its own id, and the one that held the name before is
    // removed.
    EXPECT_NE(store.skills().first().id, deploy.id);

    paneButton(&pane, u"Excluir"_s)->click();
    answer(&pane, u"deleteSkillConfirm"_s, u"Cancelar"_s);
    EXPECT_EQ(store.skills().size(), 1);
    paneButton(&pane, u"Excluir"_s)->click();
    answer(&pane, u"deleteSkillConfirm"_s, u"Excluir"_s);
    EXPECT_TRUE(store.skills().isEmpty());
    EXPECT_TRUE(pane.errorLabel()->isHidden());
}

TEST_F(Panes, AKeptSkillsFileShowsWhyAChangeWasNotSaved)
{
    QDir().mkpath(base());
    QFile file(base() + u"/skills.json"_s);
    // The unreadable content is written before the store is built, so the store meets it from the
    // start.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("oops");
    file.close();
    SkillStore store(base(), writer);
    SkillsSettingsView pane(store);
    pane.show();
    paneButton(&pane, u"Nova Skill"_s)->click();
    pane.editor()->nameField()->setText(u"x"_s);
    pane.editor()->instructionField()->setPlainText(u"y"_s);
    pane.editor()->saveButton()->click();
    EXPECT_TRUE(pane.errorLabel()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.errorLabel()->text().contains(u"skills.json não pôde ser lido"_s));
    // Pending writes are forced out before the file is read; otherwise a write still waiting would
    // go unnoticed and the check would pass too early.
    writer.flush();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A file that could not be parsed must keep its bytes, because overwriting it would lose
    // whatever the person had there.
    EXPECT_EQ(file.readAll(), "oops");
}

TEST_F(Panes, RoutinesAreEditedOnACopyAndWrittenOnlyByTheButtons)
{
    RoutineStore store(base(), writer);
    // The callback only records the routines, so nothing really runs. The list is declared before
    // the pane because the callback refers to it.
    QList<Routine> started;
    RoutinesSettingsView pane(store, [&](const Routine &r) { started.append(r); });
    pane.resize(800, 600);
    pane.show();
    RoutinesSettingsLogic &logic = pane.logic();
    ASSERT_EQ(logic.selectedId(), store.routines().first().id) << "showing selects the first";
    EXPECT_EQ(visibleTexts(&pane, u"routineSlug"_s).first(), u"/preparar-projeto-para-trabalhar"_s);

    // An unsaved rename is dropped when another routine is chosen.
    auto *name = shownChild<QLineEdit>(&pane, u"routineNameField"_s);
    name->selectAll();
    // Typing changes only the draft that the pane edits. Choosing another routine throws the draft
    // away, so the store and a later selection both show the old name.
    QTest::keyClicks(name, u"Outro nome"_s);
    logic.select(store.routines().at(1).id);
    EXPECT_EQ(store.routines().first().name, u"Preparar projeto para trabalhar"_s);
    logic.select(store.routines().first().id);
    EXPECT_EQ(logic.draft()->name, u"Preparar projeto para trabalhar"_s);

    // "Nova" stores at once; removing its only step and saving keeps it without steps.
    paneButton(&pane, u"Nova"_s)->click();
    // The store began with three starters, and the new routine is the fourth and last. The pane
    // selects it, so the step buttons below act on it.
    EXPECT_EQ(store.routines().size(), 4);
    EXPECT_EQ(visibleTexts(&pane, u"routineSlug"_s).last(), u"/nova-rotina"_s);
    shownChild<QToolButton>(&pane, u"removeStep"_s)->click();
    // The step is gone from the draft while the store still has it, which separates editing from
    // saving.
    EXPECT_TRUE(store.routines().last().steps.size() == 1) << "nothing stored before Salvar";
    paneButton(&pane, u"Salvar"_s)->click();
    EXPECT_TRUE(store.routines().last().steps.isEmpty());
    // With no steps left, the prompt must not start a numbered list.
    EXPECT_FALSE(store.routines().last().prompt({}).contains(u"1. "_s));

    // "Executar agora" stores the edit first, then runs the edited copy.
    paneButton(&pane, u"Adicionar passo"_s)->click();
    // The field is looked up after the click because the step row has only just been added.
    QTest::keyClicks(shownChild<QPlainTextEdit>(&pane, u"stepInstruction"_s), u"Liste a pasta"_s);
    auto *doneWhen = shownChild<QLineEdit>(&pane, u"stepDoneWhen"_s);
    doneWhen->setText(u"A lista está no relatório"_s);
    // setText does not emit textEdited, so without this line a view that listens for typing would
    // miss the change.
    Q_EMIT doneWhen->textEdited(doneWhen->text()); // as typing does
    // The spy starts after the edits, so it counts only the store's changes from the run: exactly
    // one save.
    QSignalSpy stored(&store, &RoutineStore::routinesChanged);
    paneButton(&pane, u"Executar agora"_s)->click();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].steps.at(0).instruction, u"Liste a pasta"_s);
    // The stored steps equal those handed to the callback, so what runs is also what was kept.
    EXPECT_EQ(store.routines().last().steps, started[0].steps);
    EXPECT_EQ(stored.size(), 1);

    // "Excluir" at once; the detail then asks for a choice.
    paneButton(&pane, u"Excluir"_s)->click();
    // Four become three without a confirmation box, unlike deleting a skill.
    EXPECT_EQ(store.routines().size(), 3);
    EXPECT_EQ(visibleTexts(&pane, u"noRoutineChosen"_s), QStringList{u"Escolha uma rotina."_s});
    paneButton(&pane, u"Restaurar sementes"_s)->click();
    // Restoring goes by name. The deleted routine was not a starter and the three starters are
    // still there, so nothing is added.
    EXPECT_EQ(store.routines().size(), 3) << "every starter name is present";
}

} // namespace
