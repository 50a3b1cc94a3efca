#pragma once
// The modal sheet of an operation that loses work or bypasses a branch rule: what it is,
// why it matters, a box to tick for an irreversible one, and Cancelar (Escape) or the
// confirm button (Return). It answers with the action it showed, so a confirmation can
// never start another operation than the one on screen. GUI thread.
#include "git/GitDestructiveAction.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orv {

class GitDestructiveConfirmSheet : public QDialog {
    Q_OBJECT
public:
    using Answer = std::function<void(const GitDestructiveAction &action)>;

    GitDestructiveConfirmSheet(GitDestructiveAction action, Answer onConfirm, Answer onCancel,
                               QWidget *parent = nullptr);

    const GitDestructiveAction &action() const { return m_action; }
    QCheckBox *acknowledgement() const { return m_acknowledge; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString kindText() const;

    void reject() override;

private:
    GitDestructiveAction m_action;
    Answer m_onConfirm;
    Answer m_onCancel;
    bool m_answered = false;
    QLabel *m_kind = nullptr;
    QCheckBox *m_acknowledge = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace orv
