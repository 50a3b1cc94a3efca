/*
 * Puts one external request before the user and reports yes or no. The wording comes from
 * describeExternalRequest(); the dialog lays it out. ask() shows the dialog and returns at once,
 * and the answer reaches the callback through finished(). While it is open, setBacklog() updates
 * the notes on other requests. Accepting alone gives true; refusing, refusing all and closing the
 * dialog give false.
 */
#include "ui/shell/ExternalRequestDialog.h"

#include "app/ExternalRequestText.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace orv {

ExternalRequestDialog::ExternalRequestDialog(const ExternalRequest &request, QWidget *parent) : QDialog(parent)
{
    const ExternalRequestText text = describeExternalRequest(request);
    setWindowTitle(text.title);
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    auto *message = new QLabel(text.message, this);
    // The text is shown literally; by default a label would render anything that looks like
    // markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);

    m_content = new QPlainTextEdit(this);
    m_content->setReadOnly(true);
    m_content->setPlainText(text.content);
    m_content->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_content->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the buttons instead of staying in the text field.
    m_content->setTabChangesFocus(true);
    layout->addWidget(m_content);

    if (!text.details.isEmpty()) {
        auto *details = new QLabel(text.details, this);
        details->setTextFormat(Qt::PlainText);
        details->setWordWrap(true);
        details->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(details);
    }

    // Adds a hidden label at this place in the column; setBacklog() fills and shows it.
    const auto noteLabel = [this, layout] {
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->hide();
        layout->addWidget(label);
        return label;
    };
    m_waiting = noteLabel();
    m_refused = noteLabel();

    auto *buttons = new QDialogButtonBox(this);
    // A button with the destructive role triggers neither accepted() nor rejected() of the box, so
    // its click is connected by hand.
    m_refuseAll = buttons->addButton(refuseAllButtonText(), QDialogButtonBox::DestructiveRole);
    m_refuseAll->setAutoDefault(false);
    m_refuseAll->hide();
    connect(m_refuseAll, &QPushButton::clicked, this, [this] {
        // Emitted first: the receiver hears of the refusal of all before this request's own answer
        // arrives.
        Q_EMIT refuseAllRequested();
        reject();
    });
    m_accept = buttons->addButton(text.acceptButton, QDialogButtonBox::AcceptRole);
    m_reject = buttons->addButton(text.rejectButton, QDialogButtonBox::RejectRole);
    // With no auto-default here, Enter goes to the default button and refuses, even while the
    // accept button has the focus.
    m_accept->setAutoDefault(false);
    m_reject->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    resize(520, 300);
    m_reject->setFocus();
}

QString ExternalRequestDialog::contentText() const
{
    return m_content->toPlainText();
}

void ExternalRequestDialog::setBacklog(qsizetype behind, qsizetype refused)
{
    // No text means no note: the label is emptied and hidden.
    const auto show = [](QLabel *label, const std::optional<QString> &text) {
        label->setText(text.value_or(QString()));
        label->setVisible(text.has_value());
    };
    show(m_waiting, waitingRequestsText(behind));
    show(m_refused, refusedRequestsText(refused));
    // Depends on the waiting requests alone: with 0 behind and 3 refused, the note may show but
    // the button does not.
    m_refuseAll->setVisible(behind > 0);
}

QString ExternalRequestDialog::backlogText() const
{
    QStringList lines;
    for (const QLabel *label : {m_waiting, m_refused}) {
        // isHidden(), not isVisible(): before the dialog is shown, every child counts as not
        // visible.
        if (!label->isHidden())
            lines << label->text();
    }
    return lines.join(u'\n');
}

ExternalRequestDialog *ExternalRequestDialog::ask(const ExternalRequest &request, QWidget *parent,
                                                  std::function<void(bool)> answer)
{
    auto *dialog = new ExternalRequestDialog(request, parent);
    // The dialog deletes itself once closed, so the returned pointer must not be used after the
    // answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished() also comes for Escape and the window's close button. The callback is called
    // unchecked and must hold a function.
    connect(dialog, &QDialog::finished, dialog,
            [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace orv

#include "moc_ExternalRequestDialog.cpp"
