#pragma once
// The skills pane: "Nova Skill", one row per stored skill (icon, "/name" and its
// parameters, the start of the instruction, "Editar", "Duplicar", "Excluir"), or the
// empty state, and the hint under them. Every change goes through the skill store, and
// the pane follows the store. Saving over another skill of the same name asks first;
// a change the store could not write shows its reason above the list. GUI thread.
#include "models/Skill.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace orv {

class SkillEditorView;
class SkillStore;

class SkillsSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SkillsSettingsView(SkillStore &store, QWidget *parent = nullptr);

    // The actions, as the buttons call them.
    void newSkill();
    void editSkill(const Skill &skill);
    void duplicateSkill(const Skill &skill);
    void confirmDelete(const Skill &skill);

    SkillEditorView *editor() const;
    QLabel *errorLabel() const { return m_error; }

private:
    void rebuild();
    void store(const Skill &skill);
    void showResult(bool ok, const QString &message);
    QWidget *skillRow(const Skill &skill);
    QWidget *emptyState();

    SkillStore &m_store;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_error = nullptr;
    QPointer<SkillEditorView> m_editor;
};

} // namespace orv
