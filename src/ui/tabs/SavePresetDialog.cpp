/*
 * Runs the name prompt as one set of widgets with two states. setName() puts it in the input state
 * and showSaveError() in the failed state, and setName() undoes what a shown error changed in the
 * field, the buttons and the label. The text is handed on as typed, neither trimmed nor checked
 * for being empty, so whoever handles saveRequested has to deal with a blank name.
 */
#include "ui/tabs/SavePresetDialog.h"

#include "ui/base/OrvTheme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

SavePresetDialog::SavePresetDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Salvar Layout"));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Salvar Layout"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *message = new QLabel(QStringLiteral("Escolha um nome para este layout de mosaico."), this);
    message->setTextFormat(Qt::PlainText);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Nome do layout"));
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    OrvTheme::setTextColor(m_error, OrvTheme::red());
    m_error->hide();

    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    m_save = buttons->addButton(QStringLiteral("Salvar"), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    // The accept role is wired to the signal and not to QDialog::accept, so a click on the button
    // leaves the dialog open until the listener closes it.
    connect(buttons, &QDialogButtonBox::accepted, this, &SavePresetDialog::saveRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    column->addWidget(title);
    column->addWidget(message);
    column->addWidget(m_name);
    column->addWidget(m_error);
    column->addWidget(buttons);
}

QString SavePresetDialog::name() const
{
    return m_name->text();
}

void SavePresetDialog::setName(const QString &name)
{
    m_name->setText(name);
    // With the text selected, the first key typed replaces the suggested name.
    m_name->selectAll();
    m_error->clear();
    m_error->hide();
    m_name->setEnabled(true);
    m_save->setVisible(true);
    m_cancel->setText(QStringLiteral("Cancelar"));
    // Shrinks the dialog back once the hidden error label no longer takes room in the column.
    adjustSize();
}

// The preset holds for this run only; saving again would only add copies of it.
void SavePresetDialog::showSaveError(const QString &message)
{
    m_error->setText(message);
    m_error->show();
    m_name->setEnabled(false);
    m_save->setVisible(false);
    m_cancel->setText(QStringLiteral("Fechar"));
    // The field is disabled and the save button hidden by now, so the keyboard goes to the one
    // button left.
    m_cancel->setFocus();
    adjustSize(); // room for the wrapped reason
}

} // namespace orv

#include "moc_SavePresetDialog.cpp"
