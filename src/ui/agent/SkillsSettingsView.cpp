/*
 * Shows the stored skills as rows and turns the buttons on them into store operations. The rows
 * are never patched: the store's skillsChanged signal runs rebuild(), which discards them and
 * creates new ones. Editing opens a SkillEditorView whose save callback leads to store(), which
 * asks before replacing another skill of the same name. The dialogs open without blocking, so
 * their answers arrive in callbacks that hold their own copies of the data. Results of add,
 * duplicate and remove end in showResult().
 */
#include "ui/agent/SkillsSettingsView.h"

#include "config/SkillStore.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/agent/SkillEditorView.h"
#include "ui/agent/SkillsSettingsLogic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

class GlassCardFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the edge of the rectangle on pixel centres, where a one-pixel
        // antialiased line stays sharp and is not clipped by the widget.
        paintGlassCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    }
};

// Renders the symbol at the parent's device pixel ratio, so it is sharp on high-density screens.
// The parent must not be null.
QLabel *symbolMark(const QString &symbol, int size, const QColor &tint, QWidget *parent)
{
    auto *mark = new QLabel(parent);
    mark->setPixmap(symbolPixmap(symbol, size, tint, parent->devicePixelRatioF()));
    return mark;
}

} // namespace

SkillsSettingsView::SkillsSettingsView(SkillStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(u"skillsSettings"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->addWidget(SettingsStyle::label(u"Skills"_s, 13, OrvTheme::textPrimary(), this, QFont::DemiBold));
    header->addStretch();
    QPushButton *add = SettingsStyle::smallButton(u"Nova Skill"_s, u"plus"_s, this);
    add->setObjectName(u"newSkill"_s);
    connect(add, &QPushButton::clicked, this, &SkillsSettingsView::newSkill);
    header->addWidget(add);
    column->addLayout(header);

    m_error = SettingsStyle::label({}, 11, OrvTheme::red(), this);
    m_error->setObjectName(u"skillsError"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    // Holds only what rebuild() creates. The error label and the hint sit outside it, so a rebuild
    // leaves a shown error in place.
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    column->addLayout(m_list);

    QLabel *hint = SettingsStyle::label(u"Use /nome no input para ativar uma skill como contexto. Você também pode pedir "
                                        u"ao AI: \"crie uma skill chamada...\""_s,
                                        10, palette().color(QPalette::PlaceholderText), this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch();

    // The signal covers later changes only; the call after it fills the list for the first time.
    connect(&m_store, &SkillStore::skillsChanged, this, &SkillsSettingsView::rebuild);
    rebuild();
}

void SkillsSettingsView::rebuild()
{
    // takeAt() hands the layout item to the caller, and deleting the item does not delete its
    // widget, so both are disposed of separately.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, because deletion waits for the event loop and the old row would
            // otherwise stay visible over the new ones.
            w->hide();
            w->deleteLater(); // the button being handled may be on it
        }
        delete item;
    }
    const QList<Skill> skills = m_store.skills();
    if (skills.isEmpty())
        m_list->addWidget(emptyState());
    for (const Skill &skill : skills)
        m_list->addWidget(skillRow(skill));
}

QWidget *SkillsSettingsView::emptyState()
{
    auto *card = new GlassCardFrame(this);
    card->setObjectName(u"skillsEmptyState"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(8);
    column->addWidget(symbolMark(u"sparkle"_s, 24, OrvTheme::accent(), card), 0, Qt::AlignHCenter);
    column->addWidget(SettingsStyle::label(u"Nenhuma skill criada"_s, 12, OrvTheme::textSecondary(), card), 0,
                      Qt::AlignHCenter);
    column->addWidget(SettingsStyle::label(u"Crie skills para usar como contexto com /nome"_s, 11,
                                           withAlpha(OrvTheme::textSecondary(), 0.7), card),
                      0, Qt::AlignHCenter);
    return card;
}

QWidget *SkillsSettingsView::skillRow(const Skill &skill)
{
    auto *row = new SettingsStyle::RoundedFrame(8, OrvTheme::surface(), OrvTheme::border(), this);
    row->setObjectName(u"skillRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);

    auto *square = new SettingsStyle::RoundedFrame(6, OrvTheme::accentDim(), Qt::transparent, row);
    square->setFixedSize(28, 28);
    auto *squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(symbolMark(skill.icon, 14, OrvTheme::accent(), square), 0, Qt::AlignCenter);
    line->addWidget(square);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    QLabel *name = SettingsStyle::label(u"/"_s + skill.name, 12, OrvTheme::textPrimary(), row, QFont::DemiBold, true);
    name->setObjectName(u"skillRowName"_s);
    first->addWidget(name);
    // The label is left out when there are no parameters, so the row has no empty gap. Parameters
    // nome and porta show as "{{nome}} {{porta}}".
    if (const QString parameters = SkillsSettingsLogic::rowParameters(skill); !parameters.isEmpty()) {
        QLabel *shown = SettingsStyle::label(parameters, 10, withAlpha(OrvTheme::accent(), 0.6), row, QFont::Normal, true);
        shown->setObjectName(u"skillRowParameters"_s);
        first->addWidget(shown);
    }
    first->addStretch();
    texts->addLayout(first);
    // The text is cut first and its line breaks replaced after, one character for one, so the
    // length stays the same and the preview keeps to one line.
    QLabel *preview = SettingsStyle::label(SkillsSettingsLogic::rowPreview(skill).replace(u'\n', u' '), 10,
                                           OrvTheme::textSecondary(), row);
    preview->setObjectName(u"skillRowPreview"_s);
    texts->addWidget(preview);
    line->addLayout(texts, 1);

    QPushButton *edit = SettingsStyle::iconButton(u"pencil"_s, OrvTheme::textSecondary(), u"Editar"_s, row);
    QPushButton *copy = SettingsStyle::iconButton(u"doc.on.doc"_s, OrvTheme::textSecondary(), u"Duplicar"_s, row);
    QPushButton *remove = SettingsStyle::iconButton(u"trash"_s, withAlpha(OrvTheme::red(), 0.7), u"Excluir"_s, row);
    for (QPushButton *button : {edit, copy, remove})
        line->addWidget(button);
    // Each button holds its own copy of the skill, so it does not depend on the list that
    // rebuild() was looping over. A changed skill gets new buttons with a new copy.
    connect(edit, &QPushButton::clicked, this, [this, skill] { editSkill(skill); });
    connect(copy, &QPushButton::clicked, this, [this, skill] { duplicateSkill(skill); });
    connect(remove, &QPushButton::clicked, this, [this, skill] { confirmDelete(skill); });
    return row;
}

// The empty name is what makes editSkill() treat the skill as new and choose the matching title.
void SkillsSettingsView::newSkill()
{
    editSkill(Skill::create({}, {}, QString::fromLatin1(Skill::kDefaultIcon)));
}

void SkillsSettingsView::editSkill(const Skill &skill)
{
    // An open editor is closed before m_editor is reassigned. Its cancel callback looks at
    // m_editor, and run after the assignment it would act on the new dialog.
    if (m_editor)
        m_editor->close();
    m_editor = new SkillEditorView(
        skill, skill.name.isEmpty(), [this](const Skill &edited) { store(edited); },
        [this] {
            // reject() emits rejected, which calls this again. The dialog is hidden by then, so
            // the visibility check ends the recursion.
            if (m_editor && m_editor->isVisible())
                m_editor->reject();
        },
        this);
    // Accepting or rejecting also deletes the dialog, after which the QPointer m_editor reads as
    // null.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

// Saving under the name of another skill replaces that one: the user says so first.
void SkillsSettingsView::store(const Skill &skill)
{
    // Captures the skill by value, as the confirmation may be answered long after store() has
    // returned and the reference is gone.
    const auto write = [this, skill] {
        const Result<void> saved = m_store.add(skill);
        showResult(saved.has_value(), saved ? QString() : saved.error().message);
        // accept() and not reject(), so the cancel callback does not run after a save.
        if (m_editor)
            m_editor->accept();
    };
    // Looked up at the time of saving, so skills added while the editor was open count too.
    const std::optional<Skill> other = SkillsSettingsLogic::replacedBy(skill, m_store.skills());
    if (!other) {
        write();
        return;
    }
    // The box belongs to the editor when there is one, so it appears above that modal window and
    // is destroyed with it.
    auto *box = new QMessageBox(QMessageBox::Question, u"Substituir skill?"_s, SkillsSettingsLogic::replaceMessage(*other),
                                QMessageBox::NoButton, m_editor ? static_cast<QWidget *>(m_editor) : this);
    box->setObjectName(u"replaceSkillConfirm"_s);
    // The message contains a name typed by the user; as plain text, a name such as "<b>x</b>" is
    // shown literally.
    box->setTextFormat(Qt::PlainText);
    box->addButton(u"Cancelar"_s, QMessageBox::RejectRole);
    QPushButton *replace = box->addButton(u"Substituir"_s, QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Any other answer does nothing, so the editor stays open with the typed text and the user can
    // choose another name.
    connect(box, &QMessageBox::buttonClicked, this, [write, replace](QAbstractButton *clicked) {
        if (clicked == replace)
            write();
    });
    box->open();
}

void SkillsSettingsView::duplicateSkill(const Skill &skill)
{
    // No row is added here; the list follows through skillsChanged.
    const Result<void> saved = m_store.duplicate(skill);
    showResult(saved.has_value(), saved ? QString() : saved.error().message);
}

void SkillsSettingsView::confirmDelete(const Skill &skill)
{
    auto *box = new QMessageBox(QMessageBox::Question, u"Excluir Skill"_s, SkillsSettingsLogic::deleteMessage(skill),
                                QMessageBox::NoButton, this);
    box->setObjectName(u"deleteSkillConfirm"_s);
    box->setTextFormat(Qt::PlainText);
    box->addButton(u"Cancelar"_s, QMessageBox::RejectRole);
    QPushButton *remove = box->addButton(u"Excluir"_s, QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the id is captured, since the row that opened the box may have been rebuilt before the
    // answer. Closing the box without "Excluir" removes nothing.
    connect(box, &QMessageBox::buttonClicked, this, [this, id = skill.id, remove](QAbstractButton *clicked) {
        if (clicked != remove)
            return;
        const Result<void> saved = m_store.remove(id);
        showResult(saved.has_value(), saved ? QString() : saved.error().message);
    });
    box->open();
}

// A success also clears the error left by an earlier operation.
void SkillsSettingsView::showResult(bool ok, const QString &message)
{
    m_error->setText(ok ? QString() : message);
    m_error->setVisible(!ok);
}

// Null before the first edit and again once the dialog is deleted, so callers must check. Defined
// here because the QPointer conversion needs the full type, which the header only declares.
SkillEditorView *SkillsSettingsView::editor() const
{
    return m_editor;
}

} // namespace orv

#include "moc_SkillsSettingsView.cpp"
