/*
 * Collects a server's settings as four lines of text and leaves their meaning to
 * MCPServerFormLogic. Each edit runs updateSave, which switches the save button; save builds the
 * config and either shows a problem under the fields or passes the result to m_onSave. An edited
 * server is filled in only after all the widgets exist, since filling already triggers updateSave.
 */
#include "ui/settings/MCPServerFormView.h"

#include "ui/base/OrvTheme.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace orv {

MCPServerFormView::MCPServerFormView(std::optional<MCPServerConfig> existing, QList<MCPServerConfig> others,
                                     OnSave onSave, QWidget *parent)
    : QDialog(parent), m_existing(std::move(existing)), m_others(std::move(others)), m_onSave(std::move(onSave))
{
    setWindowTitle(MCPServerFormLogic::title(m_existing));
    setMinimumWidth(400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(SettingsStyle::label(MCPServerFormLogic::title(m_existing), 16, OrvTheme::textPrimary(), this,
                                           QFont::Bold));

    auto *fieldsBox = new QVBoxLayout;
    fieldsBox->setSpacing(8);
    const auto field = [&](const QString &label, const QString &placeholder, const QString &note) {
        fieldsBox->addWidget(SettingsStyle::label(label, 12, OrvTheme::textPrimary(), this));
        auto *edit = new QLineEdit(this);
        edit->setPlaceholderText(placeholder);
        edit->setFixedWidth(260);
        edit->setAccessibleName(label);
        fieldsBox->addWidget(edit);
        if (!note.isEmpty())
            fieldsBox->addWidget(SettingsStyle::label(note, 10, OrvTheme::textSecondary(), this));
        // updateSave reads all four fields and m_save, so no text may be set in a field before the
        // constructor has created them all.
        connect(edit, &QLineEdit::textChanged, this, &MCPServerFormView::updateSave);
        return edit;
    };
    m_name = field(QStringLiteral("Nome"), QStringLiteral("chatrelay"), {});
    m_command = field(QStringLiteral("Comando"), QStringLiteral("node"), {});
    m_args = field(QStringLiteral("Argumentos"), QStringLiteral("/path/to/mcp/dist/main.js"),
                   QStringLiteral("Separar argumentos por espaço"));
    m_env = field(QStringLiteral("Env Vars"), QStringLiteral("CHATRELAY_PORT=3030,PATH=/opt/homebrew/bin:/usr/bin"),
                  QStringLiteral("Formato: KEY=value separados por vírgula"));
    column->addLayout(fieldsBox);

    m_problem = SettingsStyle::label({}, 11, OrvTheme::red(), this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    column->addWidget(m_problem);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_save = new QPushButton(QStringLiteral("Salvar"), this);
    m_save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &MCPServerFormView::save);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this, &QDialog::reject);
    // Calls save directly, past the button, and so has to check for itself that saving is allowed.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, this, [this] {
        if (m_save->isEnabled())
            save();
    });

    if (m_existing) {
        const auto f = MCPServerFormLogic::fill(*m_existing);
        m_name->setText(f.name);
        // The name identifies the server in the list; build also takes it from the existing
        // server, not from this field.
        m_name->setEnabled(false);
        m_command->setText(f.command);
        m_args->setText(f.argsText);
        m_env->setText(f.envText);
    }
    // A new server's fields are empty and have sent no change signal, so the button would
    // otherwise start out enabled.
    updateSave();
}

MCPServerFormLogic::Fields MCPServerFormView::fields() const
{
    return {m_name->text(), m_command->text(), m_args->text(), m_env->text()};
}

QString MCPServerFormView::problemText() const
{
    // isHidden follows the label's own show and hide calls, so the answer does not depend on the
    // dialog being on screen.
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void MCPServerFormView::updateSave()
{
    m_save->setEnabled(MCPServerFormLogic::canSave(fields()));
}

void MCPServerFormView::save()
{
    const auto built = MCPServerFormLogic::build(fields(), m_existing, m_others);
    if (built.error) {
        m_problem->setText(*built.error);
        m_problem->show();
        return;
    }
    // Pairs that would be lost are named once; saving again accepts the loss.
    if (!built.dropped.isEmpty() && built.dropped != m_confirmedDropped) {
        m_confirmedDropped = built.dropped;
        m_problem->setText(QStringLiteral("Ignorado em Env Vars (use KEY=value): ") + built.dropped.join(QStringLiteral(", "))
                           + QStringLiteral(". Clique em Salvar de novo para salvar sem isso."));
        m_problem->show();
        return;
    }
    // Reached only when nothing is dropped or the same loss was already named.
    m_onSave(built.config);
}

} // namespace orv

#include "moc_MCPServerFormView.cpp"
