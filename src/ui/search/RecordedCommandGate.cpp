#include "ui/search/RecordedCommandGate.h"

#include "app/AppState.h"
#include "app/PanelState.h"
#include "models/ApprovalMode.h"
#include "safety/CommandGuard.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace orv {

RecordedCommandGate::RecordedCommandGate(AppState &state, Ask ask) : m_state(&state), m_ask(std::move(ask)) {}

void RecordedCommandGate::run(const QString &line) const
{
    const CommandGuard::GuardResult answer = CommandGuard().evaluate(line, ApprovalMode::riskBased);
    if (answer.isBlocked) {
        m_state->panels().showTransientStatus(answer.blockReason.value_or(CommandGuard::blockedReason));
        return;
    }
    if (answer.classifiedRisk == RiskLevel::readOnly) {
        m_state->sendTerminalCommand(line);
        return;
    }
    if (!m_ask)
        return;
    // The state outlives every window that asks; the line is the one that was shown.
    m_ask(line, answer.riskReason, [state = m_state, line](bool run) {
        if (run)
            state->sendTerminalCommand(line);
    });
}

RecordedCommandGate::Ask RecordedCommandGate::dialog(QWidget *parent)
{
    return [target = QPointer<QWidget>(parent)](const QString &line, const QString &reason,
                                                std::function<void(bool)> answer) {
        if (!target)
            return;
        QString text = u"Executar este comando no terminal?\n\n"_s + line;
        if (!reason.isEmpty())
            text += u"\n\n"_s + reason;
        auto *box = new QMessageBox(QMessageBox::Question, u"Executar comando"_s, text, QMessageBox::NoButton,
                                    target);
        box->setObjectName(QString::fromLatin1(kConfirmationName));
        // Plain text: markup in a recorded line must neither hide a part of it nor render.
        box->setTextFormat(Qt::PlainText);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPushButton *confirm = box->addButton(u"Executar"_s, QMessageBox::AcceptRole);
        QPushButton *cancel = box->addButton(u"Cancelar"_s, QMessageBox::RejectRole);
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [box, confirm, answer = std::move(answer)] {
            answer(box->clickedButton() == static_cast<QAbstractButton *>(confirm));
        });
        box->open();
    };
}

} // namespace orv
