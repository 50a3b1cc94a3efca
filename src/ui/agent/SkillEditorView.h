#pragma once
// The sheet in which the user writes one skill: its name (after a "/" label), an icon
// from a grid of twenty, the instruction, and the parameters found in it as it is
// typed. It stores nothing: "Salvar" hands the finished skill to the pane.
#include "models/Skill.h"

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace orv {

class SkillEditorView : public QDialog {
    Q_OBJECT
public:
    SkillEditorView(const Skill &skill, bool isNew, std::function<void(const Skill &)> onSave,
                    std::function<void()> onCancel, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *instructionField() const { return m_instruction; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *nameProblemLabel() const { return m_nameProblem; }
    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    // The chips of the detected parameters, in order.
    QStringList shownParameters() const;

    // "Salvar": the edited skill to onSave, when the rule allows it.
    void save();

private:
    void refresh();

    Skill m_skill;
    std::function<void(const Skill &)> m_onSave;
    QString m_icon;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_instruction = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_nameProblem = nullptr;
    QList<QToolButton *> m_iconCells;
    QWidget *m_parameters = nullptr;
    QWidget *m_chips = nullptr;
};

} // namespace orv
