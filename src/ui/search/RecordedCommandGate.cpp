/*
 * Puts a stored command line through a series of checks and types it into the terminal only if it
 * passes them. run() tests for a masked secret, then for a block, then for read-only risk, and
 * each test returns as soon as it has settled the line. What remains goes to the ask callback,
 * whose yes may come much later. dialog() builds such a callback on a QDialog that deletes itself,
 * so nothing here waits for the user.
 */
#include "ui/search/RecordedCommandGate.h"

#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "models/ApprovalMode.h"
#include "safety/CommandGuard.h"
#include "safety/SecretRedactor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace orv {

// Both objects are kept by address and not owned, so they must outlive this gate.
RecordedCommandGate::RecordedCommandGate(TabOperations &tabs, PanelState &panels, Ask ask)
    : m_tabs(&tabs), m_panels(&panels), m_ask(std::move(ask))
{
}

void RecordedCommandGate::run(const QString &line) const
{
    // A recorded line keeps its secrets masked: typed again it would run with the mark
    // in place of the value.
    if (line.contains(SecretRedactor::mark)) {
        m_panels->showTransientStatus(kMaskedLine);
        return;
    }
    // The block is tested before the risk, so a blocked line is refused whatever risk it was
    // given.
    const CommandGuard::GuardResult answer = CommandGuard().evaluate(line, ApprovalMode::riskBased);
    if (answer.isBlocked) {
        m_panels->showTransientStatus(answer.blockReason.value_or(CommandGuard::blockedReason));
        return;
    }
    if (answer.classifiedRisk == RiskLevel::readOnly) {
        m_tabs->sendTerminalCommand(line);
        return;
    }
    if (!m_ask)
        return;
    // The tab operations outlive every window that asks; the line is the one that was shown.
    m_ask(line, answer.riskReason, [tabs = m_tabs, line](bool run) {
        if (run)
            tabs->sendTerminalCommand(line);
    });
}

RecordedCommandGate::Ask RecordedCommandGate::dialog(QWidget *parent)
{
    // The callback can be kept and called long after this returns. QPointer turns null when the
    // parent is destroyed, and then no question appears and nothing runs.
    return [target = QPointer<QWidget>(parent)](const QString &line, const QString &reason,
                                                std::function<void(bool)> answer) {
        if (!target)
            return;
        auto *dialog = new QDialog(target);
        dialog->setObjectName(QString::fromLatin1(kConfirmationName));
        dialog->setWindowTitle(u"Executar comando"_s);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *row = new QHBoxLayout(dialog);
        row->setSpacing(14);
        auto *icon = new QLabel(dialog);
        icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        row->addLayout(column, 1);
        auto *question = new QLabel(u"Executar este comando no terminal?"_s, dialog);
        question->setTextFormat(Qt::PlainText);
        column->addWidget(question);
        // The whole line, as plain text: markup in it must neither hide a part nor
        // render, and a long word breaks anywhere instead of running off the edge.
        auto *shown = new QPlainTextEdit(dialog);
        shown->setObjectName(QString::fromLatin1(kLineName));
        shown->setReadOnly(true);
        shown->setPlainText(line);
        shown->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        shown->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // As high as the wrapped line, from two lines up to ten; a longer one scrolls.
        constexpr int kFieldWidth = 470;
        // A QPlainTextEdit's own document reports its height in lines, so a separate QTextDocument
        // with the same font and wrapping gives the height in pixels.
        QTextDocument measure;
        measure.setDefaultFont(shown->font());
        QTextOption wrapping = measure.defaultTextOption();
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure.setDefaultTextOption(wrapping);
        measure.setPlainText(line);
        // With a frame width of 1 the text wraps at 470 - 2 - 8 = 460 pixels.
        measure.setTextWidth(kFieldWidth - 2 * shown->frameWidth() - 8);
        const int lineHeight = shown->fontMetrics().lineSpacing();
        const int frame = 2 * shown->frameWidth() + 8;
        shown->setMinimumWidth(kFieldWidth);
        // With a line spacing of 16 and a frame of 10, a measured height of 24 is raised to 32 and
        // gives 42; a measured 300 is cut to 160 and gives 170.
        shown->setFixedHeight(std::clamp(int(std::ceil(measure.size().height())), 2 * lineHeight, 10 * lineHeight) +
                              frame);
        column->addWidget(shown);
        if (!reason.isEmpty()) {
            auto *why = new QLabel(reason, dialog);
            why->setTextFormat(Qt::PlainText);
            why->setWordWrap(true);
            column->addWidget(why);
        }
        auto *buttons = new QDialogButtonBox(dialog);
        buttons->addButton(u"Executar"_s, QDialogButtonBox::AcceptRole);
        QPushButton *cancel = buttons->addButton(u"Cancelar"_s, QDialogButtonBox::RejectRole);
        cancel->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        column->addWidget(buttons);
        // Accepting, cancelling and Escape all end in finished(), so one connection covers every
        // choice. A dialog destroyed along with its parent does not emit it, and the line stays
        // unrun.
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
        // open() returns at once, so the answer arrives only through the connection above.
        dialog->open();
        // Focus goes to the refusing button, so a stray Return or Space does not run the command.
        cancel->setFocus(Qt::OtherFocusReason);
    };
}

} // namespace orv
