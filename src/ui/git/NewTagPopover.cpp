/*
 * Collects a tag name and an optional message and asks the refs model to create the tag. The text
 * of the name field is the shared state: suggestion buttons write into it, and each change runs
 * refresh(), which enables "Criar" and marks the matching suggestion. The button and Return in
 * either field all end in commit(), which reads the fields again. Each suggestion button carries
 * its name and its chosen mark as properties, which the query methods read back.
 */
#include "ui/git/NewTagPopover.h"

#include "git/GitRefsModel.h"
#include "git/TagBumpSuggester.h"
#include "terminal/PlainText.h"
#include "ui/base/OrvTheme.h"
#include "ui/git/GitWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;

// Qt::Popup makes the frame a window of its own that closes on a click outside; no tag is created
// then, because only commit() calls the model.
NewTagPopover::NewTagPopover(GitRefsModel *refs, QString seedTag, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_refs(refs), m_seedTag(std::move(seedTag))
{
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(W::symbol(QStringLiteral("tag.fill"), 11, OrvTheme::orange(), this));
    m_title = W::text(m_seedTag.isEmpty() ? QStringLiteral("Nova tag") : QStringLiteral("Próxima tag a partir de ") + m_seedTag,
                      12, OrvTheme::textPrimary(), this, QFont::DemiBold);
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);

    // An empty seed is not passed to the suggester. A seed that yields no suggestions is handled
    // like no seed from here on: no block of buttons, and the name field starts empty.
    const QList<TagBumpSuggester::Suggestion> suggestions =
        m_seedTag.isEmpty() ? QList<TagBumpSuggester::Suggestion>{} : TagBumpSuggester::suggestions(m_seedTag);
    if (!suggestions.isEmpty()) {
        auto *block = new QVBoxLayout;
        block->setSpacing(4);
        block->addWidget(W::text(QStringLiteral("Sugestões"), 9, OrvTheme::textSecondary(), this, QFont::DemiBold));
        for (const TagBumpSuggester::Suggestion &suggestion : suggestions) {
            auto *button = new QPushButton(this);
            button->setFlat(true);
            // The visible name is a child label and the button's own text stays empty, so the name
            // is stored here for refresh() and the query methods.
            button->setProperty("suggestion", suggestion.name);
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(8, 4, 8, 4);
            row->setSpacing(6);
            QLabel *label = W::text(suggestion.label, 10, OrvTheme::orange(), button, QFont::DemiBold);
            label->setFixedWidth(50);
            row->addWidget(label);
            row->addWidget(W::text(suggestion.name, 11, OrvTheme::textPrimary(), button, QFont::Normal, true));
            row->addStretch(1);
            row->addWidget(W::text(suggestion.hint, 9, OrvTheme::textSecondary(), button));
            // A push button derives its size hint from its own text and icon, not from a layout
            // inside it, so without this the row could be cut off.
            button->setMinimumHeight(row->sizeHint().height());
            const QString name = suggestion.name;
            // The name is captured by value because the loop's reference does not outlive the
            // loop. m_name is still null here, but it is read through `this` only at the click,
            // after the constructor has set it.
            connect(button, &QPushButton::clicked, this, [this, name] { m_name->setText(name); });
            block->addWidget(button);
            m_suggestions << button;
        }
        column->addLayout(block);
    }
    column->addWidget(W::text(QStringLiteral("Nome"), 9, OrvTheme::textSecondary(), this, QFont::DemiBold));
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("v1.2.3"));
    m_name->setFont(W::font(12, QFont::Normal, true));
    column->addWidget(m_name);
    column->addWidget(W::text(QStringLiteral("Mensagem (opcional, cria tag anotada)"), 9, OrvTheme::textSecondary(), this,
                              QFont::DemiBold));
    m_message = new QLineEdit(this);
    m_message->setPlaceholderText(QStringLiteral("Release notes…"));
    m_message->setFont(W::font(11));
    column->addWidget(m_message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(cancel);
    m_create = new QPushButton(QStringLiteral("Criar"), this);
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, &NewTagPopover::commit);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    connect(m_name, &QLineEdit::textChanged, this, &NewTagPopover::refresh);
    // Return is connected on both fields because the default button's handling of that key belongs
    // to QDialog, and this is a QFrame.
    connect(m_name, &QLineEdit::returnPressed, this, &NewTagPopover::commit);
    connect(m_message, &QLineEdit::returnPressed, this, &NewTagPopover::commit);

    if (!suggestions.isEmpty())
        m_name->setText(suggestions.constFirst().name);
    // With suggestions, setText() has already triggered refresh() through textChanged. Without
    // them the field never changed, and "Criar" would stay enabled over an empty name.
    refresh();
}

void NewTagPopover::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    m_name->setFocus();
}

void NewTagPopover::refresh()
{
    // The trimming matches commit(), so a name of spaces alone leaves the button disabled.
    m_create->setEnabled(!PlainText::trimmedOfSpacesAndTabs(m_name->text()).isEmpty());
    for (QPushButton *button : std::as_const(m_suggestions)) {
        // The comparison is exact and untrimmed: typing a suggested name by hand marks its button,
        // while a trailing space clears the mark.
        const bool chosen = button->property("suggestion").toString() == m_name->text();
        button->setStyleSheet(chosen ? QStringLiteral("QPushButton { background: %1; border-radius: 4px; }")
                                           .arg(OrvTheme::accentDim().name(QColor::HexArgb))
                                     : QStringLiteral("QPushButton { background: transparent; border: none; }"));
        button->setProperty("chosen", chosen);
    }
}

QString NewTagPopover::titleText() const
{
    return m_title->text();
}

QStringList NewTagPopover::suggestionNames() const
{
    QStringList names;
    for (const QPushButton *button : m_suggestions)
        names << button->property("suggestion").toString();
    return names;
}

QString NewTagPopover::highlightedSuggestion() const
{
    for (const QPushButton *button : m_suggestions) {
        if (button->property("chosen").toBool())
            return button->property("suggestion").toString();
    }
    return {};
}

void NewTagPopover::commit()
{
    // Return can arrive while "Criar" is disabled, so the empty check is repeated here; the
    // popover then stays open.
    const QString name = PlainText::trimmedOfSpacesAndTabs(m_name->text()).toString();
    if (name.isEmpty())
        return;
    // A message of whitespace alone counts as none and is passed as nullopt, not as an empty
    // string.
    const QString message = m_message->text().trimmed();
    // The QPointer turns null when the model is destroyed; the popover then closes without
    // creating anything.
    if (m_refs)
        m_refs->createTag(name, message.isEmpty() ? std::nullopt : std::optional<QString>(message));
    close();
}

} // namespace orv

#include "moc_NewTagPopover.cpp"
