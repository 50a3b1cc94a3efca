#pragma once
// Asks the user before a request from another program types a command into a shell or
// starts agent work: the exact command or request, the folder or files it concerns,
// and two buttons. "Cancelar" is the default, so Return or Escape never runs anything.
// In a burst it also says how many wait behind it and how many were refused, and
// offers "Recusar todos".
#include "app/UrlDispatcher.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orv {

class ExternalRequestDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExternalRequestDialog(const ExternalRequest &request, QWidget *parent = nullptr);

    // Shows a dialog that deletes itself and calls `answer` once with the decision.
    static ExternalRequestDialog *ask(const ExternalRequest &request, QWidget *parent,
                                      std::function<void(bool)> answer);

    // The requests waiting behind this one and those refused in the same burst.
    void setBacklog(qsizetype behind, qsizetype refused);

    QString contentText() const;
    QString backlogText() const;
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *rejectButton() const { return m_reject; }
    QPushButton *refuseAllButton() const { return m_refuseAll; }

Q_SIGNALS:
    // "Recusar todos": the ones waiting behind go too; this one is then refused.
    void refuseAllRequested();

private:
    QPlainTextEdit *m_content = nullptr;
    QLabel *m_waiting = nullptr;
    QLabel *m_refused = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_reject = nullptr;
    QPushButton *m_refuseAll = nullptr;
};

} // namespace orv
