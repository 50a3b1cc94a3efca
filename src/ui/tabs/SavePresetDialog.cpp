#include "ui/tabs/SavePresetDialog.h"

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

    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    m_save = buttons->addButton(QStringLiteral("Salvar"), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    column->addWidget(title);
    column->addWidget(message);
    column->addWidget(m_name);
    column->addWidget(buttons);
}

QString SavePresetDialog::name() const
{
    return m_name->text();
}

void SavePresetDialog::setName(const QString &name)
{
    m_name->setText(name);
    m_name->selectAll();
}

} // namespace orv
