/*
 * Builds a fixed-size dialog for editing one skill and passes the result to a callback. The
 * constructor creates the fields and then connects both text inputs to refresh(), which derives
 * the name problem, the state of the save button and the parameter chips from the current text.
 * setIcon() holds the chosen symbol and restyles the grid. save() merges the fields into the
 * original skill and calls onSave; it does not close the dialog, so that is up to the callback.
 */
#include "ui/agent/SkillEditorView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/FlowLayout.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/agent/SkillsSettingsLogic.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

// m_skill keeps the skill as it was passed in, because save() builds on it and so carries over its
// id and creation time. onSave is kept as a member for save(), while onCancel lives on as copies
// in the lambdas below. Whatever the two callbacks capture must outlive the dialog.
SkillEditorView::SkillEditorView(const Skill &skill, bool isNew, std::function<void(const Skill &)> onSave,
                                 std::function<void()> onCancel, QWidget *parent)
    : QDialog(parent), m_skill(skill), m_onSave(std::move(onSave)), m_icon(skill.icon)
{
    const QString title = isNew ? u"Nova Skill"_s : u"Editar Skill"_s;
    setWindowTitle(title);
    setObjectName(u"skillEditor"_s);
    setFixedSize(480, 420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->addWidget(SettingsStyle::label(title, 15, OrvTheme::textPrimary(), this, QFont::Bold));
    header->addStretch();
    auto *cancel = new QPushButton(u"Cancelar"_s, this);
    m_save = SettingsStyle::prominentButton(u"Salvar"_s, this);
    header->addWidget(cancel);
    header->addWidget(m_save);
    column->addLayout(header);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(SettingsStyle::label(u"Nome"_s, 12, OrvTheme::textSecondary(), this));
    nameRow->addWidget(SettingsStyle::label(u"/"_s, 13, OrvTheme::accent(), this, QFont::DemiBold, true));
    m_name = new QLineEdit(skill.name, this);
    m_name->setPlaceholderText(u"docker, git, deploy..."_s);
    m_name->setFixedWidth(200);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_name->setFont(mono);
    nameRow->addWidget(m_name);
    nameRow->addStretch();
    column->addLayout(nameRow);
    m_nameProblem = SettingsStyle::label({}, 10, OrvTheme::red(), this);
    m_nameProblem->setObjectName(u"skillNameProblem"_s);
    m_nameProblem->setWordWrap(true);
    column->addWidget(m_nameProblem);

    auto *iconRow = new QHBoxLayout;
    iconRow->addWidget(SettingsStyle::label(u"Ícone"_s, 12, OrvTheme::textSecondary(), this), 0, Qt::AlignTop);
    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    const QStringList &options = SkillsSettingsLogic::iconOptions();
    for (int i = 0; i < options.size(); ++i) {
        auto *cell = new QToolButton(this);
        cell->setObjectName(u"iconCell."_s + options[i]);
        cell->setAutoRaise(true);
        cell->setFixedSize(28, 28);
        cell->setIconSize(QSize(12, 12));
        cell->setToolTip(options[i]);
        // The name is copied into the lambda, so a click does not depend on the loop variable.
        connect(cell, &QToolButton::clicked, this, [this, name = options[i]] { setIcon(name); });
        // Ten cells to a row: index 13 lands in row 1, column 3. A full row takes 10 * 28 + 9 * 4
        // = 316 pixels, which leaves room for the label within the 440 between the margins.
        grid->addWidget(cell, i / 10, i % 10);
        // Cells are kept in the order of iconOptions(), since setIcon() pairs cell i with option
        // i.
        m_iconCells.append(cell);
    }
    iconRow->addLayout(grid);
    iconRow->addStretch();
    column->addLayout(iconRow);

    auto *instructionBlock = new QVBoxLayout;
    instructionBlock->setSpacing(4);
    instructionBlock->addWidget(SettingsStyle::label(u"Instrução"_s, 12, OrvTheme::textSecondary(), this, QFont::Medium));
    m_instruction = new QPlainTextEdit(this);
    m_instruction->setPlainText(skill.instruction);
    m_instruction->setFont(mono);
    m_instruction->setMinimumHeight(120);
    m_instruction->setMaximumHeight(200);
    instructionBlock->addWidget(m_instruction);
    QLabel *hint = SettingsStyle::label(
        u"Use {{parametro}} para parâmetros dinâmicos. Ex: \"Analise o container {{nome}} na porta {{porta}}\""_s, 10,
        withAlpha(OrvTheme::textSecondary(), 0.7), this);
    hint->setWordWrap(true);
    instructionBlock->addWidget(hint);
    column->addLayout(instructionBlock);

    m_parameters = new QWidget(this);
    auto *parametersRow = new QHBoxLayout(m_parameters);
    parametersRow->setContentsMargins(0, 0, 0, 0);
    parametersRow->addWidget(SettingsStyle::label(u"Parâmetros detectados:"_s, 10, OrvTheme::textSecondary(), m_parameters));
    m_chips = new QWidget(m_parameters);
    // The layout belongs to m_chips, and refresh() reaches it through m_chips->layout(), so no
    // pointer to it is kept.
    new FlowLayout(4, m_chips);
    parametersRow->addWidget(m_chips, 1);
    column->addWidget(m_parameters);
    column->addStretch();

    // Connected only now that every widget exists: refresh() uses the save button, the problem
    // label and the chip widgets without null checks, and filling the fields earlier would have
    // called it too soon.
    connect(m_name, &QLineEdit::textChanged, this, &SkillEditorView::refresh);
    connect(m_instruction, &QPlainTextEdit::textChanged, this, &SkillEditorView::refresh);
    connect(m_save, &QPushButton::clicked, this, &SkillEditorView::save);
    connect(cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
    // ⌘Escape and ⌘Return; Escape alone is left to the dialog (it cancels too).
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this,
            [onCancel] { onCancel(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, this,
            &SkillEditorView::save);
    // Covers Escape and closing the window, which go through reject(). If onCancel itself rejects
    // the dialog, this calls it a second time, so it must tolerate that. Accepting the dialog does
    // not emit rejected.
    connect(this, &QDialog::rejected, this, [onCancel] { onCancel(); });
    // The initial values were set before the connections, so the grid and the derived state need
    // one explicit pass.
    setIcon(m_icon);
    refresh();
    m_name->setFocus();
}

// Restyles every cell, not just the old and new choice. An icon outside the list highlights no
// cell but is still kept in m_icon and saved, so a skill with such a symbol does not lose it by
// being edited.
void SkillEditorView::setIcon(const QString &icon)
{
    m_icon = icon;
    const QStringList &options = SkillsSettingsLogic::iconOptions();
    for (int i = 0; i < m_iconCells.size(); ++i) {
        const bool chosen = options[i] == m_icon;
        QToolButton *cell = m_iconCells[i];
        cell->setIcon(symbolIcon(options[i], chosen ? OrvTheme::accent() : OrvTheme::textSecondary()));
        cell->setChecked(chosen);
        const QColor fill = chosen ? OrvTheme::accentDim() : OrvTheme::surface();
        // HexArgb keeps the alpha channel, which the default form of QColor::name() drops; without
        // it the half-transparent outline would be opaque.
        const QString outline = chosen ? withAlpha(OrvTheme::accent(), 0.5).name(QColor::HexArgb) : u"transparent"_s;
        cell->setStyleSheet(u"QToolButton { background: %1; border: 1px solid %2; border-radius: 6px; }"_s.arg(
            fill.name(QColor::HexArgb), outline));
    }
}

// Reads the names back from the chip labels, so the widgets themselves are the record of what is
// shown. Children are listed in creation order, which is the order of the parameters.
QStringList SkillEditorView::shownParameters() const
{
    QStringList names;
    for (const QLabel *chip : m_chips->findChildren<QLabel *>(u"parameterChip"_s, Qt::FindDirectChildrenOnly))
        names.append(chip->text());
    return names;
}

void SkillEditorView::refresh()
{
    const QString name = m_name->text();
    const std::optional<QString> problem = SkillsSettingsLogic::nameProblem(name);
    m_nameProblem->setText(problem.value_or(QString()));
    m_nameProblem->setVisible(problem.has_value());
    // Stricter than the problem label: a blank name or instruction disables saving without any red
    // text.
    m_save->setEnabled(SkillsSettingsLogic::canSave(name, m_instruction->toPlainText()));

    const QStringList parameters = Skill::extractParameters(m_instruction->toPlainText());
    // Chips are rebuilt only when the list changes, so ordinary typing does not recreate them at
    // each key.
    if (parameters != shownParameters()) {
        // Deleted at once and not with deleteLater(), so the old chips leave the layout and
        // shownParameters() before the new ones are added.
        for (QLabel *chip : m_chips->findChildren<QLabel *>(u"parameterChip"_s, Qt::FindDirectChildrenOnly))
            delete chip;
        for (const QString &parameter : parameters) {
            QLabel *chip = SettingsStyle::label(parameter, 10, OrvTheme::accent(), m_chips, QFont::Medium, true);
            chip->setObjectName(u"parameterChip"_s);
            chip->setContentsMargins(6, 2, 6, 2);
            chip->setAutoFillBackground(true);
            QPalette p = chip->palette();
            p.setColor(QPalette::Window, OrvTheme::accentDim());
            chip->setPalette(p);
            m_chips->layout()->addWidget(chip);
        }
    }
    m_parameters->setVisible(!parameters.isEmpty());
}

void SkillEditorView::save()
{
    // The shortcut and outside callers reach this without the button, so its enabled state, set by
    // refresh(), is checked here.
    if (!m_save->isEnabled())
        return;
    m_onSave(SkillsSettingsLogic::edited(m_skill, m_name->text(), m_instruction->toPlainText(), m_icon));
}

} // namespace orv

#include "moc_SkillEditorView.cpp"
