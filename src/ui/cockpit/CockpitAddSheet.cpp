/*
 * A form for adding a repository whose texts live in the model. Each edit goes through store(),
 * which hands over the three fields and asks the model whether they can be added. The close and
 * cancel buttons only tell the model to stop showing the sheet; they do not close the dialog here.
 * Adding is left to the model as well.
 */
#include "ui/cockpit/CockpitAddSheet.h"

#include "git/CockpitViewModel.h"
#include "ui/git/GitWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;

// The fields start with the texts the model already holds, so a new sheet takes up earlier input.
CockpitAddSheet::CockpitAddSheet(CockpitViewModel &model, std::function<void()> choose, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    setWindowTitle(u"Adicionar repositório"_s);
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(W::text(u"Adicionar repositório"_s, 14, palette().color(QPalette::WindowText), this, QFont::DemiBold));
    header->addStretch(1);
    auto *close = W::iconButton(u"xmark"_s, 11, palette().color(QPalette::WindowText), u"Fechar"_s, 22, this);
    connect(close, &QToolButton::clicked, this, [this] { m_model.setShowingAddSheet(false); });
    header->addWidget(close);
    column->addLayout(header);

    // Adds one labelled field to the column, with `trailing` at its right where one is given. It
    // captures locals by reference, so it must not be kept beyond the constructor.
    const auto block = [&](const QString &label, QLineEdit *field, QWidget *trailing = nullptr) {
        auto *b = new QVBoxLayout;
        b->setSpacing(4);
        b->addWidget(W::text(label, 10, palette().color(QPalette::WindowText), this, QFont::DemiBold));
        auto *line = new QHBoxLayout;
        line->addWidget(field, 1);
        if (trailing)
            line->addWidget(trailing);
        b->addLayout(line);
        column->addLayout(b);
    };
    m_path = new QLineEdit(model.addPathInput(), this);
    m_path->setFont(W::font(12, QFont::Normal, true));
    m_path->setPlaceholderText(u"/home/voce/projetos/meu-repo"_s);
    auto *chooseButton = new QPushButton(u"Escolher\u2026"_s, this);
    connect(chooseButton, &QPushButton::clicked, this, [choose = std::move(choose)] {
        if (choose)
            choose();
    });
    block(u"Caminho"_s, m_path, chooseButton);
    m_name = new QLineEdit(model.addNameInput(), this);
    m_name->setFont(W::font(12));
    m_name->setPlaceholderText(u"Padrão: nome da pasta"_s);
    block(u"Nome (opcional)"_s, m_name);
    m_group = new QLineEdit(model.addGroupInput(), this);
    m_group->setFont(W::font(12));
    m_group->setPlaceholderText(u"Backend, Frontend, Mobile\u2026"_s);
    block(u"Grupo (opcional)"_s, m_group);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancelar"_s, this);
    // Push buttons in a dialog become the default when focused; with this off, Enter does not turn
    // into a cancel.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { m_model.setShowingAddSheet(false); });
    buttons->addWidget(cancel);
    m_add = new QPushButton(u"Adicionar"_s, this);
    m_add->setDefault(true);
    // Stores once more so the check and the addition both use the text now in the fields.
    connect(m_add, &QPushButton::clicked, this, [this] {
        store();
        if (m_model.canAddCurrentInput())
            m_model.addCurrentInput();
    });
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    // Connected only after the three fields and m_add exist, because store() uses them all.
    for (QLineEdit *field : {m_path, m_name, m_group})
        connect(field, &QLineEdit::textChanged, this, [this] { store(); });
    // A new button starts enabled; this first call sets it by the initial texts.
    store();
    m_path->setFocus();
    // Escape and the window's close button close the sheet through the model too.
    connect(this, &QDialog::rejected, this, [this] { m_model.setShowingAddSheet(false); });
}

// The texts go in before the question, since the answer depends on what the model holds. A
// disabled default button also ignores Enter.
void CockpitAddSheet::store()
{
    m_model.setAddInputs(m_path->text(), m_name->text(), m_group->text());
    m_add->setEnabled(m_model.canAddCurrentInput());
}

} // namespace orv

#include "moc_CockpitAddSheet.cpp"
