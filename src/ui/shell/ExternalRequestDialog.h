#pragma once
// Asks the user before a request from another program types a command into a shell or
// starts agent work: the exact command or request, the folder or files it concerns,
// and two buttons. "Cancelar" is the default, so Return or Escape never runs anything.
#include "app/UrlDispatcher.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace orv {

class ExternalRequestDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExternalRequestDialog(const ExternalRequest &request, QWidget *parent = nullptr);

    // Shows a dialog that deletes itself and calls `answer` once with the decision.
    static void ask(const ExternalRequest &request, QWidget *parent, std::function<void(bool)> answer);

    QString contentText() const;
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *rejectButton() const { return m_reject; }

private:
    QPlainTextEdit *m_content = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_reject = nullptr;
};

} // namespace orv
